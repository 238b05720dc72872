// A destination that fills up while ffmpeg writes: ffmpeg may then end with
// status 0 and a file without its index, which must never be counted as
// exported nor get a final name. Shown on a small file system of its own,
// where this test may mount one.
#ifdef __linux__
#include <sys/mount.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/batch_export.h"
#include "recording_app.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class FullDestinationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
#ifdef __linux__
    fs::create_directory(small_);
    // Far less room than one encode of the noisy clip needs.
    if (::mount("tmpfs", small_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=96k") != 0) {
      GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    }
    mounted_ = true;
#else
    GTEST_SKIP() << "small file systems are mounted for this test on Linux only";
#endif
  }

  void TearDown() override {
#ifdef __linux__
    if (mounted_) ::umount2(small_.c_str(), MNT_DETACH);
#endif
  }

  testing::TempDir dir_;
  const fs::path small_ = dir_ / "small";
  bool mounted_ = false;
};

TEST_F(FullDestinationTest, AFileCutByAFullDiskIsAFailureAndLeavesNothing) {
  // Noise does not compress: the export of one second of it is far larger
  // than the destination.
  const fs::path source = testing::test_clip(
      "full_destination_noise_192x108.mp4",
      {"-f", "lavfi", "-i", "testsrc2=size=192x108:rate=30:duration=1,noise=alls=80:allf=t+u",
       "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  VideoItem video;
  video.id = "v0001";
  video.path = source.string();
  video.file_name = "noise.mp4";
  video.width = video.out_width = 192;
  video.height = video.out_height = 108;
  video.duration_sec = 1;
  video.fps = 30;

  ExportRequest request;
  request.dest_dir = (small_ / "out").string();
  request.preset_id = "esporte_vivo";
  request.intensity = 1;
  request.size_mode = FileSizeMode::kHigh;
  request.videos = {video};
  testing::RecordingApp app;
  const BatchMachine machine{[](const MediaTools&, std::stop_token) { return EncoderKind::kX264; },
                             2u, std::nullopt};
  run_batch_export(app, request, std::make_shared<CancelSignal>(), machine, locate_media_tools());

  const std::vector<testing::RecordedEvent> events = app.events();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "batch-done");
  const json& summary = events.back().payload;
  EXPECT_EQ(summary["exportedCount"], 0);
  EXPECT_EQ(summary["failedCount"], 1);
  ASSERT_EQ(summary["errors"].size(), 1u);
  EXPECT_TRUE(summary["errors"][0].get<std::string>().starts_with(
      "noise.mp4: erro durante a codificação ("))
      << summary["errors"][0];
  EXPECT_TRUE(fs::is_empty(small_ / "out")) << "no final name, no temporary file";
}

}  // namespace
}  // namespace vidora
