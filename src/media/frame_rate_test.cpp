/*
 * Checks parse_frame_rate against a table of texts, each with the rate it should give or nothing.
 */
#include "media/frame_rate.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vidora {
namespace {

struct RateCase {
  const char* text;
  std::optional<double> rate;
};

TEST(ParseFrameRate, ReadsRatiosAndPlainNumbers) {
  // "inf/1" reads because only the denominator must be above 0. " 30/1" fails because the decimal
  // reader refuses spaces. "1/2/3" fails because "2/3" is not a decimal number.
  const std::vector<RateCase> cases = {
      {"30000/1001", 29.97002997002997},
      {"25/1", 25.0},
      {"59.94", 59.94},
      {"120", 120.0},
      {"24000.0/1001.0", 24000.0 / 1001.0},
      {"-30/1", -30.0},  // read; the caller refuses it
      {"0/1", 0.0},
      {"inf/1", std::numeric_limits<double>::infinity()},
      {"0/0", std::nullopt},
      {"30/0", std::nullopt},
      {"30/-1", std::nullopt},
      {"30/nan", std::nullopt},
      {"/1", std::nullopt},
      {"30/", std::nullopt},
      {"1/2/3", std::nullopt},
      {" 30/1", std::nullopt},
      {"30 /1", std::nullopt},
      {"30/ 1", std::nullopt},
      {"N/A", std::nullopt},
      {"", std::nullopt},
  };
  for (const RateCase& c : cases) {
    EXPECT_EQ(parse_frame_rate(c.text), c.rate) << c.text;
  }
}

}  // namespace
}  // namespace vidora
