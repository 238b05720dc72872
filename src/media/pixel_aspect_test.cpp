#include "media/pixel_aspect.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidora {
namespace {

struct AspectCase {
  std::uint32_t coded_width;
  const char* sample_aspect_ratio;
  std::uint32_t displayed;
};

TEST(DisplayedWidth, CodedWidthTimesThePixelAspectRoundedToEven) {
  const std::vector<AspectCase> cases = {
      // HDV, DV in 16:9 and 4:3, and a picture of pixels twice as wide as high.
      {1440, "4:3", 1920},
      {720, "32:27", 854},  // 853.3 lies nearer 854 than 852
      {720, "8:9", 640},
      {320, "2:1", 640},
      // Narrower than high pixels make the picture narrower.
      {1920, "3:4", 1440},
      // 721 x 1 / 2 = 360.5: half of it, 180.25, rounds to 180.
      {721, "1:2", 360},
      // 6 x 3 / 4 = 4.5, half 2.25 rounds down to 2: 4. 10 x 3 / 4 = 7.5,
      // half 3.75 rounds up to 4: 8.
      {6, "3:4", 4},
      {10, "3:4", 8},
      // Never below 2, never beyond the largest even 32-bit value.
      {1, "1:100", 2},
      {4294967295u, "2:1", 4294967294u},
      // Square pixels keep the width as it is, odd widths included.
      {1921, "1:1", 1921},
      {1921, "5:5", 1921},
      // No usable ratio counts as square.
      {1440, "0:1", 1440},
      {1440, "N/A", 1440},
      {1440, "", 1440},
      {1440, "4", 1440},
      {1440, "4:", 1440},
      {1440, ":3", 1440},
      {1440, "4:0", 1440},
      {1440, "-4:3", 1440},
      {1440, "4:3:1", 1440},
      {1440, "4/3", 1440},
      {1440, " 4:3", 1440},
      // A width of 0 stays 0, so that the output size still takes its default.
      {0, "4:3", 0},
  };
  for (const AspectCase& c : cases) {
    EXPECT_EQ(displayed_width(c.coded_width, c.sample_aspect_ratio), c.displayed)
        << c.coded_width << " at " << c.sample_aspect_ratio;
  }
}

}  // namespace
}  // namespace vidora
