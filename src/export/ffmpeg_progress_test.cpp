/*
 * Table-driven checks of the two ffmpeg progress readers: each case pairs a raw value with the
 * expected optional result, and the value is streamed into the failure message so a failing row
 * names itself.
 */
#include "export/ffmpeg_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vidora {
namespace {

TEST(FfmpegProgressTest, Speed) {
  // "1.5x2" gives nothing because only trailing x's are stripped, so the parse stops before the
  // end; "inf" and "nan" do parse but fail the finite and above-zero checks.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"1.75x", 1.75},         {" 2.5x \n", 2.5},     {"3xx", 3.0},
      {"0.5 x", 0.5},          {"12", 12.0},          {"N/A", std::nullopt},
      {"0.00x", std::nullopt}, {"-1x", std::nullopt}, {"", std::nullopt},
      {"x", std::nullopt},     {"inf", std::nullopt}, {"nan", std::nullopt},
      {"1.5x2", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(parse_progress_speed(value), expected) << value;
  }
}

TEST(FfmpegProgressTest, Percent) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string value;
    double expected_sec;
    std::optional<float> percent;
  };
  // Against 4 s, 1000000 µs is 1/4, so 25%; "100000" against 0.2 s also computes 50; a length of
  // 0.05 or less, negative or NaN gives the fixed 50 only when the value parses, so "N/A" with 0.0
  // still gives nothing.
  const std::vector<Case> cases = {
      {"1000000", 4.0, 25.0F},  {" 2000000\n", 4.0, 50.0F},
      {"3999999", 4.0, 99.5F},  // 99.999975 capped
      {"9000000", 4.0, 99.5F},  {"-5", 4.0, 0.0F},
      {"0", 4.0, 0.0F},         {"N/A", 4.0, std::nullopt},
      {"", 4.0, std::nullopt},  {"12abc", 4.0, std::nullopt},
      {"nan", 4.0, 0.0F},       {"1000000", 0.0, 50.0F},
      {"1000000", 0.05, 50.0F}, {"1000000", -2.0, 50.0F},
      {"1000000", nan, 50.0F},  {"N/A", 0.0, std::nullopt},
      {"100000", 0.2, 50.0F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_percent(c.value, c.expected_sec), c.percent)
        << c.value << " of " << c.expected_sec;
  }
}

}  // namespace
}  // namespace vidora
