/*
 * Checks the batch texts against exact strings. The parallel suffix starts at two workers, and the
 * slow-motion count follows the plan's verdict for each video. The stage line carries the slow
 * part only when slow-all is set, and it ends with the size label for each of the three modes.
 */
#include "export/batch_labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vidora {
namespace {

// Sets only the frame rate and the already-slow flag; every other field keeps VideoItem's
// defaults.
VideoItem video_at(double fps, bool already_slow = false) {
  VideoItem video;
  video.fps = fps;
  video.already_slow = already_slow;
  return video;
}

TEST(BatchEncoderLabel, OneWorkerHasNoParallelSuffix) {
  EXPECT_EQ(batch_encoder_label(EncoderKind::kX264, 1), "CPU otimizada (x264)");
  EXPECT_EQ(batch_encoder_label(EncoderKind::kX264, 2), "CPU otimizada (x264) · 2× paralelo");
  EXPECT_EQ(batch_encoder_label(EncoderKind::kNvenc, 5), "GPU NVIDIA (NVENC) · 5× paralelo");
}

TEST(SlowMotionCount, CountsWhatThePlanWouldSlow) {
  // With slow_all set, 119.88 and 58.95 are expected to count. 58.9, an already-slow 120, NaN and
  // 30 are not. With slow_all false, none count.
  const std::vector<VideoItem> videos = {video_at(119.88),
                                         video_at(58.95),
                                         video_at(58.9),
                                         video_at(120, true),
                                         video_at(std::numeric_limits<double>::quiet_NaN()),
                                         video_at(30)};
  EXPECT_EQ(slow_motion_count(videos, true), 2u);
  EXPECT_EQ(slow_motion_count(videos, false), 0u);
}

TEST(BatchStageText, NamesWorkersSlowMotionAndSize) {
  // The third case below expects the plan to slow 2 of these five videos, so its slow part reads
  // "2 de 5".
  const std::vector<VideoItem> five = {video_at(120), video_at(30), video_at(59.94), video_at(25),
                                       video_at(60, true)};
  struct Case {
    unsigned workers;
    std::vector<VideoItem> videos;
    bool slow_all;
    FileSizeMode size;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {1,
       {video_at(30)},
       false,
       FileSizeMode::kMedium,
       "Modo Turbo GPU + CPU · 1 vídeo(s) simultâneo(s) · 1080p · sem áudio · Médio"},
      {3, five, false, FileSizeMode::kLight,
       "Modo Turbo GPU + CPU · 3 vídeo(s) simultâneo(s) · 1080p · sem áudio · Leve"},
      {2, five, true, FileSizeMode::kHigh,
       "Modo Turbo GPU + CPU · 2 vídeo(s) simultâneo(s) · 1080p · sem áudio · slow-motion 50% em "
       "2 de 5 · Alto"},
      {1,
       {video_at(30)},
       true,
       FileSizeMode::kMedium,
       "Modo Turbo GPU + CPU · 1 vídeo(s) simultâneo(s) · 1080p · sem áudio · slow-motion 50% em "
       "0 de 1 · Médio"},
  };
  // Each case compares the whole text, so any change to separators, spacing or the order of parts
  // breaks the test.
  for (const Case& c : cases) {
    EXPECT_EQ(batch_stage_text(c.workers, c.videos, c.slow_all, c.size), c.expected);
  }
}

}  // namespace
}  // namespace vidora
