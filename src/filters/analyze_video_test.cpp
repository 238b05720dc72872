/*
 * Tests analyze_video against an AppState whose ffmpeg is a shell script that each test writes in
 * a temporary folder. The cases are lookup by exact id, refusal of unknown or replaced ids, a
 * poisoned lock, and the scanned videos' lock being free while ffmpeg runs.
 */
#include "filters/analyze_video.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "filters/exposure.h"
#include "stand_in_pipes.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

using testing::TempDir;

class AnalyzeVideoTest : public ::testing::Test {
 protected:
  // The state's ffmpeg is the stand-in each test writes.
  AnalyzeVideoTest()
      : state_(std::make_shared<MediaRegistry>(), 1, MediaTools{.ffmpeg = ffmpeg_.string()},
               dir_.path()) {}

  // Replaces the whole scanned list, as a new scan does. Every video gets the same path and a
  // one-second duration.
  void scan(const std::vector<std::string>& ids, const std::string& path = "/none.mp4") {
    auto videos = state_.scanned_videos.lock();
    videos->clear();
    for (const std::string& id : ids) {
      VideoItem video;
      video.id = id;
      video.path = path;
      video.duration_sec = 1.0;
      (*videos)[id] = video;
    }
  }

  // Makes the stand-in ffmpeg print one luma value.
  void print_luma(const std::string& value) {
    // The script prints one signalstats luma line, which the analysis reads as the average luma.
    testing::write_script(ffmpeg_, "echo 'lavfi.signalstats.YAVG=" + value + "'\n");
  }

  TempDir dir_;
  const std::filesystem::path ffmpeg_ = dir_ / "ffmpeg";
  AppState state_;
};

TEST_F(AnalyzeVideoTest, AnalysesTheScannedVideo) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  scan({"a", "b"}, "/clips/b.mp4");
  print_luma("150");
  auto result = analyze_video("b", state_);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->video_id, "b");
  EXPECT_EQ(result->avg_luma, 150.0f);
}

TEST_F(AnalyzeVideoTest, UnknownIdIsRefused) {
  scan({"clip-1", "clip-2"});
  print_luma("150");
  // Near misses (another case, a trailing space, empty, a prefix) show that the lookup matches the
  // key exactly.
  for (std::string id : {"clip-3", "Clip-1", "clip-1 ", "", "clip"}) {
    SCOPED_TRACE(id);
    auto result = analyze_video(id, state_);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Vídeo não encontrado.");
  }
}

TEST_F(AnalyzeVideoTest, IdOfAnEarlierScanIsRefused) {
  scan({"old"});
  scan({"new"});
  auto result = analyze_video("old", state_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Vídeo não encontrado.");
}

TEST_F(AnalyzeVideoTest, PoisonedLockIsAnInternalError) {
  scan({"a"});
  // An exception leaves the scope while the guard is held, which the next analysis reports as an
  // internal error.
  try {
    auto videos = state_.scanned_videos.lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  print_luma("150");
  auto result = analyze_video("a", state_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Erro interno de estado.");
}

// While ffmpeg runs, another command can take the video map (here: a new
// scan empties it), and the analysis still answers for the copy it took.
TEST_F(AnalyzeVideoTest, LockIsFreeWhileFfmpegRuns) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  scan({"a"});
  testing::SignalPipe started(dir_ / "started");
  testing::Gate resume(dir_ / "resume");
  // The script signals that it started, blocks reading the gate until the test opens it, and then
  // prints luma 42.
  testing::write_script(ffmpeg_, "echo running > '" + started.path().string() + "'\n: < '" +
                                     resume.path().string() +
                                     "'\necho 'lavfi.signalstats.YAVG=42'\n");
  // Starts as a failure, so a command that never assigned it cannot pass.
  Expected<AnalysisResult> result = fail("not run");
  std::thread command([&] { result = analyze_video("a", state_); });
  EXPECT_EQ(started.await_line(std::chrono::steady_clock::now() + std::chrono::seconds(30)),
            "running");
  scan({});  // blocks for ever if the command still held the lock
  // The gate opens only after the scan, so the scan went through while ffmpeg was still blocked.
  resume.open();
  command.join();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->video_id, "a");
  EXPECT_EQ(result->avg_luma, 42.0f);
}

}  // namespace
}  // namespace vidora
