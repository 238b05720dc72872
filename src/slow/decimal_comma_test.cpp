#include "slow/decimal_comma.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidora {
namespace {

struct DecimalCase {
  double value;
  const char* text;
};

TEST(FormatDecimalComma, RoundsToHundredthsAndDropsTrailingZeros) {
  const std::vector<DecimalCase> cases = {
      {119.88011988, "119,88"},
      {119.88, "119,88"},
      {120.0, "120"},
      {100.5, "100,5"},
      {23.976, "23,98"},
      {59.94005994, "59,94"},
      {29.97002997002997, "29,97"},
      {1000.0, "1000"},
      {100.0, "100"},
      {10.1, "10,1"},
      {0.0, "0"},
      {0.001, "0"},
      // Exact binary ties go to the even digit...
      {0.125, "0,12"},
      {0.375, "0,38"},
      {1.125, "1,12"},
      // ...and values that only look like ties round from their binary value.
      {2.675, "2,67"},    // 2.67499999...
      {0.005, "0,01"},    // 0.00500000...01
      {99.995, "100"},    // 99.99500000...5
      {99.985, "99,98"},  // 99.98499999...
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(format_decimal_comma(c.value), c.text) << c.value;
  }
}

}  // namespace
}  // namespace vidora
