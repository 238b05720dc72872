/*
 * Checks which PictureScale picture_scale_for picks from a record's shown, decoded and output
 * sizes, and how each kind appears in the filter text. A decoded size that differs from the output
 * size leads to scaling, and then always to the exact output size. kFitTo1080 appears only as a
 * direct argument to the chain builder. The last test shows that an interlaced layout puts a
 * deinterlacer in front and leaves the rest of the chain unchanged.
 */
#include "filters/picture_scale.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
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
  // An absent decoded side falls back to the shown side on the same axis, so the HDV row differs
  // from its output size only through its decoded width.
  std::optional<std::uint32_t> coded_width;
  std::optional<std::uint32_t> coded_height;
  PictureScale expected;
};

// Shorthands for the expected kinds; kFit carries no size, since only kExactSize uses one.
constexpr PictureScale kNone{};
constexpr PictureScale kFit{.kind = PictureScale::Kind::kFitTo1080};
constexpr PictureScale exact(std::uint32_t width, std::uint32_t height) {
  return {.kind = PictureScale::Kind::kExactSize, .width = width, .height = height};
}

TEST(PictureScaleFor, FromTheDecodedShownAndOutputSizes) {
  const std::vector<ScaleCase> cases = {
      {"square, small enough", 1920, 1080, 1920, 1080, {}, {}, kNone},
      // Square pixels go to the announced size too: ffmpeg's own rounding of
      // the long side misses it (1922 for 2704 x 1520) and keeps an odd
      // short side odd.
      {"square, too large", 3840, 2160, 1920, 1080, {}, {}, exact(1920, 1080)},
      {"square portrait, too large", 2160, 3840, 1080, 1920, {}, {}, exact(1080, 1920)},
      {"2.7K", 2704, 1520, 1920, 1080, {}, {}, exact(1920, 1080)},
      {"2.7K portrait", 1520, 2704, 1080, 1920, {}, {}, exact(1080, 1920)},
      {"2.7K 4:3", 2704, 2028, 1440, 1080, {}, {}, exact(1440, 1080)},
      {"5.3K 8:7", 5312, 4648, 1234, 1080, {}, {}, exact(1234, 1080)},
      {"square, odd size made even", 1921, 1079, 1920, 1078, {}, {}, exact(1920, 1078)},
      {"square, odd and small", 1279, 719, 1278, 718, {}, {}, exact(1278, 718)},
      {"HDV", 1920, 1080, 1920, 1080, 1440, 1080, exact(1920, 1080)},
      {"DV widescreen", 854, 480, 854, 480, 720, 480, exact(854, 480)},
      {"DV turned", 480, 854, 480, 854, 480, 720, exact(480, 854)},
      {"pixels twice as wide, too large", 5120, 2160, 2560, 1080, 2560, 2160, exact(2560, 1080)},
      // A decoded size equal to the shown one is square, whoever wrote it.
      {"decoded size given but the same", 3840, 2160, 1920, 1080, 3840, 2160, exact(1920, 1080)},
      // A record with only one of the two: the other is the shown one.
      {"only the decoded width", 1920, 1080, 1920, 1080, 1440, {}, exact(1920, 1080)},
  };
  // Each row fills a fresh record with only the size fields, so the result rests on them alone.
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
  // An exact scale names the width and height and sits between fps and setsar; kNone and kFit give
  // the same text as the bool overload with false and true.
  EXPECT_EQ(build_filter_chain(PresetParams{}, false, exact(1920, 1080), plan),
            "fps=30,scale=w=1920:h=1080:flags=bicubic,setsar=1,format=yuv420p");
  EXPECT_EQ(build_filter_chain(PresetParams{}, false, kNone, plan),
            build_filter_chain(PresetParams{}, false, false, plan));
  EXPECT_EQ(build_filter_chain(PresetParams{}, true, kFit, plan),
            build_filter_chain(PresetParams{}, true, true, plan));
}

// Interlaced frames become progressive ones before anything else looks at
// them; progressive ones keep the chain they always had.
TEST(PictureScaleFor, InterlacedChainsBeginWithTheDeinterlacer) {
  // A sharpness of 0.8 adds an unsharp filter, so the deinterlacer's place is checked in a longer
  // chain.
  const PresetParams sharp{.sharpness = 0.8f};
  struct LayoutCase {
    const char* label;
    PictureScale scale;
    SlowPlan plan;
    std::string progressive;
  };
  const std::vector<LayoutCase> cases = {
      {"no scale",
       kNone,
       {.fps = 30, .apply = false},
       "fps=30,setsar=1,unsharp=5:5:0.800:3:3:0.0,format=yuv420p"},
      {"scaled and slowed",
       exact(1920, 1080),
       {.fps = 30, .apply = true},
       "setpts=2.0*PTS,fps=30,scale=w=1920:h=1080:flags=bicubic,setsar=1,"
       "unsharp=5:5:0.800:3:3:0.0,format=yuv420p"},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(build_filter_chain(sharp, false, c.scale, c.plan), c.progressive) << c.label;
    // Leaving the layout out gives the same chain as passing kProgressive.
    EXPECT_EQ(build_filter_chain(sharp, false, c.scale, c.plan, FrameLayout::kProgressive),
              c.progressive)
        << c.label;
    // kInterlaced puts bwdif in front of everything, even ahead of setpts when the clip is slowed.
    EXPECT_EQ(build_filter_chain(sharp, false, c.scale, c.plan, FrameLayout::kInterlaced),
              "bwdif=mode=send_frame," + c.progressive)
        << c.label;
  }
}

}  // namespace
}  // namespace vidora
