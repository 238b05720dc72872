/*
 * Checks parse_decimal and parse_decimal_integer against tables of texts, each paired with the
 * number it must give or with nothing. Every entry runs through the same loop, and the text is
 * streamed with any failure so a broken row names itself.
 */
#include "core/decimal_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vidora {
namespace {

struct DecimalCase {
  const char* text;
  std::optional<double> value;
};

// Among the refusals, "1e400" overflows the double, so from_chars reports out of range; "infinit"
// stops after "inf" and leaves text unread; "nan(1)" is cut off by the parenthesis check before
// from_chars sees it; "++5" is caught by without_plus.
TEST(ParseDecimal, ReadsTheWholeTextAsOneNumber) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<DecimalCase> cases = {
      {"12.345000", 12.345},
      {"0", 0.0},
      {"+5", 5.0},
      {"-5", -5.0},
      {"1e3", 1000.0},
      {"1E-2", 0.01},
      {"2.5e+1", 25.0},
      {".5", 0.5},
      {"5.", 5.0},
      {"inf", inf},
      {"+Infinity", inf},
      {"-INF", -inf},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"+-5", std::nullopt},
      {"++5", std::nullopt},
      {"-+5", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {"N/A", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1e", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"1e400", std::nullopt},
      {"infinit", std::nullopt},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(parse_decimal(c.text), c.value) << c.text;
  }
  // NaN never equals itself, so it cannot sit in the table and is checked with isnan instead.
  std::optional<double> nan = parse_decimal("NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));
}

struct IntegerCase {
  const char* text;
  std::optional<std::int64_t> value;
};

// "-9223372036854775808" reaches the minimum because the minus is handed to from_chars with the
// digits, while one more on the positive side is out of range; "-" and "+" leave no digits.
TEST(ParseDecimalInteger, TakesOneSignAndDigitsOnly) {
  const std::vector<IntegerCase> cases = {
      {"90", 90},
      {"+90", 90},
      {"-270", -270},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"90 ", std::nullopt},
      {" 90", std::nullopt},
      {"9.0", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {"1e2", std::nullopt},
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(parse_decimal_integer(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace vidora
