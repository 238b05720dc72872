/*
 * Tests slow_motion_status by frame rate alone with a null report and no sidecar, with a report
 * carrying the export mark, and with a camera sidecar beside the clip. Each test uses its own
 * temporary folder.
 */
#include "slow/slow_status.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempDir;
using testing::write_file;

struct RateCase {
  double fps;
  SlowStatus status;
  std::uint32_t out_fps;
};

TEST(SlowMotionStatus, WithoutANoteTheFrameRateDecides) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Eligibility and output rate are decided apart: infinity is lowFps because it is not finite,
  // yet 60 because it compares above 99.5; NaN fails both comparisons and gets lowFps and 30.
  const std::vector<RateCase> cases = {
      {58.95, SlowStatus::kEligible, 30},  // 58.95 + 0.05 reaches 59 in doubles
      {58.9, SlowStatus::kLowFps, 30},     {29.97, SlowStatus::kLowFps, 30},
      {59.0, SlowStatus::kEligible, 30},   {59.94, SlowStatus::kEligible, 30},
      {99.49, SlowStatus::kEligible, 30},  {99.5, SlowStatus::kEligible, 60},
      {119.88, SlowStatus::kEligible, 60}, {240.0, SlowStatus::kEligible, 60},
      {0.0, SlowStatus::kLowFps, 30},      {nan, SlowStatus::kLowFps, 30},
      {inf, SlowStatus::kLowFps, 60},
  };
  TempDir dir;
  for (const RateCase& c : cases) {
    // json() is null and the temporary folder holds no sidecar, so neither source gives a note.
    SlowMotionStatus status = slow_motion_status(c.fps, json(), dir / "clip.mp4");
    EXPECT_EQ(status, (SlowMotionStatus{false, "", "", c.status, c.out_fps})) << c.fps;
  }
}

const char* const kMarkedReport = R"({"format":{"tags":{"comment":"Vidora slow-motion 50%"}}})";

TEST(SlowMotionStatus, TheMarkOfAnEarlierExportMakesItAlreadySlow) {
  TempDir dir;
  struct MarkCase {
    double fps;
    std::uint32_t out_fps;
  };
  // A 29.97 fps video with the mark is still already slow, while its output rate still follows the
  // fps.
  for (MarkCase c : {MarkCase{119.88, 60}, MarkCase{29.97, 30}}) {
    EXPECT_EQ(slow_motion_status(c.fps, json::parse(kMarkedReport), dir / "clip.mp4"),
              (SlowMotionStatus{true, "já exportado com slow pelo Vidora", "vidora",
                                SlowStatus::kAlreadySlow, c.out_fps}))
        << c.fps;
  }
}

class SlowMotionStatusWithSidecar : public ::testing::Test {
 protected:
  SlowMotionStatusWithSidecar() {
    // Written before each test; the video file itself is never created, since only its sidecar is
    // read.
    write_file(dir_ / "C0001M01.XML",
               "<NonRealTimeMeta><VideoFrame captureFps=\"119.88p\" formatFps=\"29.97p\"/>"
               "</NonRealTimeMeta>");
  }
  TempDir dir_;
  fs::path video_ = dir_ / "C0001.MP4";
};

TEST_F(SlowMotionStatusWithSidecar, TheCameraNoteMakesItAlreadySlow) {
  EXPECT_EQ(
      slow_motion_status(29.97002997, json(), video_),
      (SlowMotionStatus{
          true, "a câmera Sony gravou a 119,88 fps e o arquivo toca a 29,97 fps (Slow & Quick)",
          "camera", SlowStatus::kAlreadySlow, 30}));
}

TEST_F(SlowMotionStatusWithSidecar, ASidecarOfAnotherRateGivesNoNote) {
  // 59.94 is about twice the format rate, so the sidecar gives no note and the rate alone makes
  // the video eligible.
  EXPECT_EQ(slow_motion_status(59.94, json(), video_),
            (SlowMotionStatus{false, "", "", SlowStatus::kEligible, 30}));
}

TEST_F(SlowMotionStatusWithSidecar, TheMarkWinsOverTheSidecar) {
  // The mark is checked first, so the sidecar is never read and the source is kSlowSourceVidora.
  SlowMotionStatus status = slow_motion_status(29.97002997, json::parse(kMarkedReport), video_);
  EXPECT_EQ(status.slow_source, "vidora");
  EXPECT_EQ(status.slow_note, "já exportado com slow pelo Vidora");
}

}  // namespace
}  // namespace vidora
