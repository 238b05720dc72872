#include "filters/fixed_point.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vidora {
namespace {

TEST(FixedPointTest, FloatTexts) {
  struct Case {
    float value;
    int decimals;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1.13f, 4, "1.1300"},     // never fewer decimals
      {0.03125f, 4, "0.0312"},  // exact tie: even digit
      {0.09375f, 4, "0.0938"},  // exact tie: even digit, upwards
      {-0.03125f, 4, "-0.0312"},
      {0.0625f, 3, "0.062"},
      {0.1875f, 3, "0.188"},
      // 0.00005 as a float lies just below the tie, so it rounds down.
      {0.00005f, 4, "0.0000"},
      // 0.00015 as a float lies just above the tie, so it rounds up.
      {0.00015f, 4, "0.0002"},
      {-0.00004f, 4, "-0.0000"},
      {-0.0f, 4, "-0.0000"},
      {0.0f, 4, "0.0000"},
      {2.0f, 1, "2.0"},
      {1e10f, 4, "10000000000.0000"},  // never exponent notation
      {1e-10f, 4, "0.0000"},
      {1.5f, 3, "1.500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(fixed_point(c.value, c.decimals), c.expected);
  }
}

TEST(FixedPointTest, DoubleTexts) {
  struct Case {
    double value;
    int decimals;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {2.5, 2, "2.50"},   {0.125, 2, "0.12"}, {0.375, 2, "0.38"},
      {25.0, 2, "25.00"}, {0.0, 2, "0.00"},   {-0.001, 2, "-0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(fixed_point(c.value, c.decimals), c.expected);
  }
}

// The C library's printf rounds the exact binary value with ties to even;
// a sweep over the float range the filters use must agree with it exactly.
TEST(FixedPointTest, AgreesWithExactRoundingAcrossTheColourRange) {
  const std::uint32_t first = std::bit_cast<std::uint32_t>(1e-6f);
  const std::uint32_t last = std::bit_cast<std::uint32_t>(3.0f);
  char expected[64];
  for (std::uint32_t bits = first; bits <= last; bits += 4099) {
    for (float value : {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)}) {
      for (int decimals : {1, 3, 4}) {
        std::snprintf(expected, sizeof expected, "%.*f", decimals, static_cast<double>(value));
        ASSERT_EQ(fixed_point(value, decimals), expected) << "bits " << bits;
      }
    }
  }
}

}  // namespace
}  // namespace vidora
