#include "filters/picture_scale.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "filters/filter_chain.h"

namespace vidora {
namespace {

struct ScaleCase {
  const char* label;
  std::uint32_t width;  // shown
  std::uint32_t height;
  std::uint32_t out_width;
  std::uint32_t out_height;
  std::optional<std::uint32_t> coded_width;
  std::optional<std::uint32_t> coded_height;
  PictureScale expected;
};

constexpr PictureScale kNone{};
constexpr PictureScale kFit{.kind = PictureScale::Kind::kFitTo1080};
constexpr PictureScale exact(std::uint32_t width, std::uint32_t height) {
  return {.kind = PictureScale::Kind::kExactSize, .width = width, .height = height};
}

TEST(PictureScaleFor, FromTheDecodedShownAndOutputSizes) {
  const std::vector<ScaleCase> cases = {
      {"square, small enough", 1920, 1080, 1920, 1080, {}, {}, kNone},
      {"square, too large", 3840, 2160, 1920, 1080, {}, {}, kFit},
      {"square portrait, too large", 2160, 3840, 1080, 1920, {}, {}, kFit},
      {"square, odd size made even", 1921, 1079, 1920, 1078, {}, {}, kFit},
      {"HDV", 1920, 1080, 1920, 1080, 1440, 1080, exact(1920, 1080)},
      {"DV widescreen", 854, 480, 854, 480, 720, 480, exact(854, 480)},
      {"DV turned", 480, 854, 480, 854, 480, 720, exact(480, 854)},
      {"pixels twice as wide, too large", 5120, 2160, 2560, 1080, 2560, 2160, exact(2560, 1080)},
      // A decoded size equal to the shown one is square, whoever wrote it.
      {"decoded size given but the same", 3840, 2160, 1920, 1080, 3840, 2160, kFit},
      // A record with only one of the two: the other is the shown one.
      {"only the decoded width", 1920, 1080, 1920, 1080, 1440, {}, exact(1920, 1080)},
  };
  for (const ScaleCase& c : cases) {
    VideoItem video;
    video.width = c.width;
    video.height = c.height;
    video.out_width = c.out_width;
    video.out_height = c.out_height;
    video.coded_width = c.coded_width;
    video.coded_height = c.coded_height;
    EXPECT_EQ(picture_scale_for(video), c.expected) << c.label;
  }
}

TEST(PictureScaleFor, ChainsScaleBeforeSquarePixels) {
  const SlowPlan plan{.fps = 30, .apply = false};
  EXPECT_EQ(build_filter_chain(PresetParams{}, false, exact(1920, 1080), plan),
            "fps=30,scale=w=1920:h=1080:flags=bicubic,setsar=1,format=yuv420p");
  EXPECT_EQ(build_filter_chain(PresetParams{}, false, kNone, plan),
            build_filter_chain(PresetParams{}, false, false, plan));
  EXPECT_EQ(build_filter_chain(PresetParams{}, true, kFit, plan),
            build_filter_chain(PresetParams{}, true, true, plan));
}

}  // namespace
}  // namespace vidora
