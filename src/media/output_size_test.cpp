/*
 * Checks output_size against a table of probed sizes and the exact sizes expected: downscaling,
 * odd sides made even, the zero-side default, squares, portraits, half-way rounding and both ends
 * of the 32-bit range.
 */
#include "media/output_size.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidora {
namespace {

struct SizeCase {
  std::uint32_t width;
  std::uint32_t height;
  OutputSize out;
};

TEST(OutputSize, ShortSideAtMost1080BothEvenAspectKept) {
  // For 2704 x 1520, 2704 x 1080 / 1520 = 1921.26 rounds to 1921, which is made even as 1920.
  const std::vector<SizeCase> cases = {
      {3840, 2160, {1920, 1080}},
      {1920, 1080, {1920, 1080}},
      {2704, 1520, {1920, 1080}},
      {2704, 2028, {1440, 1080}},
      {1280, 720, {1280, 720}},
      {2160, 3840, {1080, 1920}},
      {853, 480, {852, 480}},
      {1921, 1079, {1920, 1078}},
      {1079, 1079, {1078, 1078}},
      {1, 1, {2, 2}},
      {4000, 3, {4000, 2}},
      {0, 0, {1920, 1080}},
      {0, 720, {1920, 1080}},
      {1280, 0, {1920, 1080}},
      // Square pictures count as landscape; a portrait keeps its height ratio.
      {4000, 4000, {1080, 1080}},
      {1080, 1920, {1080, 1920}},
      {720, 1281, {720, 1280}},
      // 3843 x 0.5 = 1921.5 rounds away from zero to 1922 (down would give 1920).
      {3843, 2160, {1922, 1080}},
      {2160, 3843, {1080, 1922}},
      {2, 4294967295u, {2, 4294967294u}},
      {4294967295u, 1, {4294967294u, 2}},
  };
  // The input size goes into the failure message so that a failing row can be found.
  for (const SizeCase& c : cases) {
    EXPECT_EQ(output_size(c.width, c.height), c.out) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace vidora
