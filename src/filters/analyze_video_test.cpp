#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "filters/exposure.h"
#include "test_support.h"

namespace vidora {
namespace {

using testing::TempDir;

class AnalyzeVideoTest : public ::testing::Test {
 protected:
  AnalyzeVideoTest() : state_(std::make_shared<MediaRegistry>(), 1) {}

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

  // A stand-in ffmpeg that prints one luma value.
  std::string printing_luma(const std::string& value) {
    return testing::write_script(dir_ / "ffmpeg", "echo 'lavfi.signalstats.YAVG=" + value + "'\n")
        .string();
  }

  TempDir dir_;
  AppState state_;
};

TEST_F(AnalyzeVideoTest, AnalysesTheScannedVideo) {
  scan({"a", "b"}, "/clips/b.mp4");
  auto result = analyze_video_with(printing_luma("150"), "b", state_);
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->video_id, "b");
  EXPECT_EQ(result->avg_luma, 150.0f);
}

TEST_F(AnalyzeVideoTest, UnknownIdIsRefused) {
  scan({"clip-1", "clip-2"});
  const std::string ffmpeg = printing_luma("150");
  for (std::string id : {"clip-3", "Clip-1", "clip-1 ", "", "clip"}) {
    SCOPED_TRACE(id);
    auto result = analyze_video_with(ffmpeg, id, state_);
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
  try {
    auto videos = state_.scanned_videos.lock();
    throw std::runtime_error("a holder fails");
  } catch (const std::runtime_error&) {
  }
  auto result = analyze_video_with(printing_luma("150"), "a", state_);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Erro interno de estado.");
}

// While ffmpeg runs, another command can take the video map (here: a new
// scan empties it), and the analysis still answers for the copy it took.
TEST_F(AnalyzeVideoTest, LockIsFreeWhileFfmpegRuns) {
  scan({"a"});
  const auto started = dir_ / "started";
  const auto resume = dir_ / "resume";
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(resume.c_str(), 0600), 0);
  // Each FIFO blocks its opener until the other side opens it too.
  const std::string ffmpeg =
      testing::write_script(dir_ / "ffmpeg", "echo running > '" + started.string() +
                                                 "'\nread go < '" + resume.string() +
                                                 "'\necho 'lavfi.signalstats.YAVG=42'\n")
          .string();
  Expected<AnalysisResult> result = fail("not run");
  std::thread command([&] { result = analyze_video_with(ffmpeg, "a", state_); });
  {
    std::ifstream wait_for_start(started);
    std::string line;
    std::getline(wait_for_start, line);
  }
  scan({});  // blocks for ever if the command still held the lock
  {
    std::ofstream go(resume);
    go << "go\n";
  }
  command.join();
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(result->video_id, "a");
  EXPECT_EQ(result->avg_luma, 42.0f);
}

}  // namespace
}  // namespace vidora
