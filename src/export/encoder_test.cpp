#include "export/encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/process.h"
#include "stand_in_pipes.h"
#include "test_lines.h"
#include "test_support.h"

namespace vidora {
namespace {

using Args = std::vector<std::string>;

struct EncoderArgsCase {
  EncoderKind kind;
  FileSizeMode mode;
  std::uint32_t fps;
  std::string expected;
};

// The cases trace the tables. Quality is 27/22/18 for light/medium/high, and VideoToolbox uses its
// own 52/64/76. Rates depend on the frame rate, with 30 fps still on the low pair: Medium at 30
// gives 8M/16M and at 60 gives 12M/24M. A rate of 0 also takes the low pair, and AMF uses no
// rates.
TEST(EncoderTest, EncoderArguments) {
  using enum EncoderKind;
  using enum FileSizeMode;
  const std::string toolbox_tail =
      " -profile:v high -realtime 0 -power_efficient 0 -spatial_aq 1 -allow_sw 0";
  const std::vector<EncoderArgsCase> cases = {
      {kX264, kHigh, 30, "-c:v libx264 -preset fast -crf 18 -maxrate 16M -bufsize 32M"},
      {kX264, kHigh, 60, "-c:v libx264 -preset fast -crf 18 -maxrate 24M -bufsize 48M"},
      {kX264, kLight, 31, "-c:v libx264 -preset fast -crf 27 -maxrate 7M -bufsize 14M"},
      {kX264, kMedium, 0, "-c:v libx264 -preset fast -crf 22 -maxrate 8M -bufsize 16M"},
      {kNvenc, kLight, 30,
       "-c:v h264_nvenc -preset p4 -tune hq -rc vbr -cq 27 -maxrate 4.5M -bufsize 9M"},
      {kNvenc, kMedium, 60,
       "-c:v h264_nvenc -preset p4 -tune hq -rc vbr -cq 22 -maxrate 12M -bufsize 24M"},
      {kNvenc, kHigh, 61,
       "-c:v h264_nvenc -preset p4 -tune hq -rc vbr -cq 18 -maxrate 24M -bufsize 48M"},
      {kQuickSync, kLight, 60,
       "-c:v h264_qsv -preset fast -global_quality 27 -maxrate 7M -bufsize 14M"},
      {kQuickSync, kHigh, 30,
       "-c:v h264_qsv -preset fast -global_quality 18 -maxrate 16M -bufsize 32M"},
      {kAmf, kMedium, 30, "-c:v h264_amf -quality balanced -rc cqp -qp_i 22 -qp_p 22"},
      {kAmf, kMedium, 60, "-c:v h264_amf -quality balanced -rc cqp -qp_i 22 -qp_p 22"},
      {kAmf, kLight, 30, "-c:v h264_amf -quality balanced -rc cqp -qp_i 27 -qp_p 27"},
      {kVideoToolbox, kLight, 30, "-c:v h264_videotoolbox -q:v 52" + toolbox_tail},
      {kVideoToolbox, kMedium, 60, "-c:v h264_videotoolbox -q:v 64" + toolbox_tail},
      {kVideoToolbox, kHigh, 30, "-c:v h264_videotoolbox -q:v 76" + toolbox_tail},
  };
  for (const EncoderArgsCase& c : cases) {
    const Args args = encoder_args(c.kind, c.mode, c.fps);
    // Joining the arguments with spaces gives readable failures, and the streamed label, mode and
    // rate name the failing case.
    EXPECT_EQ(testing::space_joined(args), c.expected)
        << encoder_label(c.kind) << " " << static_cast<int>(c.mode) << " " << c.fps;
    // One item per argument: the lists hold no spaces.
    EXPECT_EQ(args.size(), static_cast<std::size_t>(std::ranges::count(c.expected, ' ') + 1));
  }
}

// Each hardware family decodes with its own hwaccel, while x264 gets no -hwaccel arguments at all.
TEST(EncoderTest, HardwareDecodingAndLabels) {
  struct Case {
    EncoderKind kind;
    Args hwaccel;
    std::string label;
  };
  const std::vector<Case> cases = {
      {EncoderKind::kVideoToolbox, {"-hwaccel", "videotoolbox"}, "GPU Apple (VideoToolbox)"},
      {EncoderKind::kNvenc, {"-hwaccel", "cuda"}, "GPU NVIDIA (NVENC)"},
      {EncoderKind::kAmf, {"-hwaccel", "d3d11va"}, "GPU AMD (AMF)"},
      {EncoderKind::kQuickSync, {"-hwaccel", "qsv"}, "GPU Intel (QuickSync)"},
      {EncoderKind::kX264, {}, "CPU otimizada (x264)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hwaccel_args(c.kind), c.hwaccel) << c.label;
    EXPECT_EQ(encoder_label(c.kind), c.label);
  }
}

// The probe line is a small lavfi source, then the family's arguments for medium quality at 30
// fps, then ffmpeg's null output.
TEST(EncoderTest, ProbeArguments) {
  EXPECT_EQ(testing::space_joined(probe_arguments(EncoderKind::kQuickSync)),
            "-hide_banner -loglevel error -f lavfi -i color=c=black:s=256x256:r=30:d=0.1 "
            "-frames:v 2 -c:v h264_qsv -preset fast -global_quality 22 -maxrate 8M -bufsize 16M "
            "-f null -");
}

TEST(EncoderTest, ProbeCommandRunsOnTheRealFfmpeg) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  // The probe never tests the software encoder, but its command with the
  // software encoder's arguments shows that the command itself is sound.
  auto run = run_and_capture(locate_media_tools().ffmpeg, probe_arguments(EncoderKind::kX264));
  // A failure to start prints its error text; a nonzero exit prints the run's captured error.
  ASSERT_TRUE(run) << run.error().text();
  EXPECT_EQ(run->exit_code, 0) << run->error;
}

// A stand-in ffmpeg that logs its encoder and passes only for `passing`;
// for `hanging`, when given, it waits at `gate` as a test encode on a hung
// driver does.
class ProbeTest : public ::testing::Test {
 protected:
  // The loop keeps the argument following -c:v, and the case statement exits 0 for `passing`; both
  // patterns are shell alternatives joined by "|". A `hanging` encoder redirects its input from
  // the gate path and then exits 1.
  std::string stand_in(const std::string& passing, const std::string& hanging = "",
                       const std::filesystem::path& gate = {}) {
    // The hanging branch comes before `passing` in the case statement, so an encoder named in both
    // patterns hangs.
    const std::string hang =
        hanging.empty() ? "" : hanging + ") : < '" + gate.string() + "'; exit 1;; ";
    return testing::write_script(dir_ / "ffmpeg",
                                 "enc=''\n"
                                 "prev=''\n"
                                 "for a; do [ \"$prev\" = -c:v ] && enc=$a; prev=$a; done\n"
                                 "echo \"$enc\" >> '" +
                                     log_.string() +
                                     "'\n"
                                     "case \"$enc\" in " +
                                     hang + passing + ") exit 0;; esac\nexit 1\n")
        .string();
  }
  std::vector<std::string> logged() { return testing::lines_of_file(log_); }

  testing::TempDir dir_;
  // Declared after dir_ so that the temporary folder exists when the log path is built from it.
  std::filesystem::path log_ = dir_ / "log";
};

// Clearing the log before each probe leaves only that probe's runs; the tried lists show the order
// NVENC, AMF, QuickSync and that the probe stops at the first pass.
TEST_F(ProbeTest, FirstPassingKindWinsAndLaterOnesAreNotTried) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  struct Case {
    std::string passing;
    EncoderKind expected;
    std::vector<std::string> tried;
  };
  const std::vector<Case> cases = {
      {"h264_nvenc|h264_amf|h264_qsv", EncoderKind::kNvenc, {"h264_nvenc"}},
      {"h264_amf|h264_qsv", EncoderKind::kAmf, {"h264_nvenc", "h264_amf"}},
      {"h264_qsv", EncoderKind::kQuickSync, {"h264_nvenc", "h264_amf", "h264_qsv"}},
      // The software encoder and VideoToolbox are never tested.
      {"libx264|h264_videotoolbox", EncoderKind::kX264, {"h264_nvenc", "h264_amf", "h264_qsv"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(log_);
    // Only ffmpeg is set; the other MediaTools fields, the test time limit among them, keep their
    // defaults.
    EncoderKind kind = probe_hardware_encoder(MediaTools{.ffmpeg = stand_in(c.passing)});
    EXPECT_EQ(kind, c.expected) << c.passing;
    EXPECT_EQ(logged(), c.tried) << c.passing;
  }
}

// In the first case NVENC hangs, is cut at the limit, and AMF passes. In the second all three
// hang, giving x264 after about three limits.
TEST_F(ProbeTest, ATestThatNeverEndsFailsAtTheTimeLimit) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  struct Case {
    std::string hanging;
    std::string passing;
    EncoderKind expected;
    std::vector<std::string> tried;
  };
  const std::vector<Case> cases = {
      {"h264_nvenc", "h264_amf|h264_qsv", EncoderKind::kAmf, {"h264_nvenc", "h264_amf"}},
      {"h264_nvenc|h264_amf|h264_qsv",
       "libx264",
       EncoderKind::kX264,
       {"h264_nvenc", "h264_amf", "h264_qsv"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    std::filesystem::remove(log_);
    // The driver answers only once the case is over. The limit is short for
    // a test, yet far above what a stand-in that answers at once needs.
    testing::Gate driver(dir_ / ("driver" + std::to_string(i)));
    // With 1500 ms per hanging test, three hangs take about 4.5 s, well inside the 30 s wait
    // below.
    const MediaTools tools{.ffmpeg = stand_in(c.passing, c.hanging, driver.path()),
                           .encoder_test_time_limit = std::chrono::milliseconds(1500)};
    // Running on another thread lets the test bound its wait and still open the gate if the probe
    // does not return.
    auto probing = std::async(std::launch::async, [&] { return probe_hardware_encoder(tools); });
    const bool ended = probing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    driver.open();
    EXPECT_TRUE(ended) << c.hanging << ": the probe waited for the driver";
    EXPECT_EQ(probing.get(), c.expected) << c.hanging;
    EXPECT_EQ(logged(), c.tried) << c.hanging;
  }
}

// A path that does not exist cannot be started, and the probe falls back to x264 instead of
// failing.
TEST_F(ProbeTest, MissingFfmpegGivesTheSoftwareEncoder) {
  const std::string missing = (dir_ / "no-such-ffmpeg").string();
  EXPECT_EQ(probe_hardware_encoder(MediaTools{.ffmpeg = missing}), EncoderKind::kX264);
}

}  // namespace
}  // namespace vidora
