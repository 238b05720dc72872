/*
 * Runs analyze_exposure end to end, once against a shell script posing as ffmpeg and once against
 * the real tool where available. The script shows the exact arguments, that only standard output
 * is parsed, and that exit status and error output are ignored. The real tool measures generated
 * clips of known exposure, plus a pipe that never delivers, where a time limit or a stop still
 * yields the default result.
 */
#include "filters/exposure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "stand_in_pipes.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

using testing::TempDir;

VideoItem video_at(const std::string& path, double duration_sec, bool is_hdr = false) {
  VideoItem video;
  video.id = "video-1";
  video.path = path;
  video.file_name = "ignored.mp4";
  video.duration_sec = duration_sec;
  video.is_hdr = is_hdr;
  return video;
}

class ExposureStandInTest : public ::testing::Test {
 protected:
  void SetUp() override { VIDORA_SKIP_WITHOUT_STAND_INS(); }

  // A stand-in ffmpeg that records its arguments, one a line, prints
  // `stdout_text` on its standard output and `stderr_text` on its error
  // output, and ends with `exit_code`.
  std::string stand_in(const std::string& stdout_text, const std::string& stderr_text = "",
                       int exit_code = 0) {
    testing::write_file(dir_ / "out.txt", stdout_text);
    testing::write_file(dir_ / "err.txt", stderr_text);
    // The script writes one argument per line, so a path with a space such as "/clips/a b.mp4"
    // stays one argument and compares as plain text.
    return testing::write_script(dir_ / "ffmpeg",
                                 "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                     (dir_ / "args.txt").string() + "'\ncat '" +
                                     (dir_ / "out.txt").string() + "'\ncat '" +
                                     (dir_ / "err.txt").string() + "' >&2\nexit " +
                                     std::to_string(exit_code) + "\n")
        .string();
  }
  std::string recorded_args() { return testing::read_file(dir_ / "args.txt"); }

  TempDir dir_;
};

TEST_F(ExposureStandInTest, RunsTheExactCommandAndReadsStandardOutput) {
  // The parser must handle CRLF endings, padding around 63.5 and an "n/a" value. The error output
  // carries YAVG=250, which must not count. YLOW 20 and YHIGH 200 give a spread of 180, and luma
  // 63.5 gives "luz levantada".
  std::string ffmpeg = stand_in(
      "frame:0    pts:0       pts_time:0\r\n"
      "lavfi.signalstats.YLOW=20\r\n"
      "lavfi.signalstats.YAVG=  63.5 \r\n"
      "lavfi.signalstats.YAVG=n/a\r\n"
      "lavfi.signalstats.YHIGH=200\r\n"
      "\r\n"
      "lavfi.signalstats.SATAVG=50\r\n",
      "lavfi.signalstats.YAVG=250\nlavfi.signalstats.SATAVG=1\n");
  AnalysisResult result =
      analyze_exposure(video_at("/clips/a b.mp4", 10.0), MediaTools{.ffmpeg = ffmpeg});
  // Duration 10 seeks to min(9.5, 2.5) = 2.50.
  EXPECT_EQ(recorded_args(),
            "-hide_banner\n-nostats\n-ss\n2.50\n-i\n/clips/a b.mp4\n-frames:v\n3\n-vf\n"
            "scale=320:-2:flags=fast_bilinear,format=yuv420p,signalstats,metadata=mode=print:"
            "file=-\n-f\nnull\n-\n");
  EXPECT_EQ(result.video_id, "video-1");
  EXPECT_EQ(result.avg_luma, 63.5f);
  EXPECT_EQ(result.contrast_spread, 180.0f);
  EXPECT_EQ(result.avg_sat, 50.0f);
  EXPECT_EQ(result.summary, "luz levantada · nitidez precisa");
  EXPECT_EQ(result.params, derive_exposure_params(63.5f, 180.0f, 50.0f));
}

TEST_F(ExposureStandInTest, ExitStatusIsNotLookedAt) {
  // Exit code 1 still leaves YAVG=170 counted, and 170 above 160 gives "exposição equilibrada".
  // Duration 1 seeks to min(0.5, 0.25) = 0.25.
  std::string ffmpeg = stand_in("lavfi.signalstats.YAVG=170\n", "Conversion failed!\n", 1);
  AnalysisResult result =
      analyze_exposure(video_at("/x.mp4", 1.0, true), MediaTools{.ffmpeg = ffmpeg});
  EXPECT_EQ(result.avg_luma, 170.0f);
  EXPECT_EQ(result.summary, "HDR → SDR BT.709 · exposição equilibrada · nitidez precisa");
  EXPECT_NE(recorded_args().find("-ss\n0.25\n"), std::string::npos);
}

TEST_F(ExposureStandInTest, NoStatisticsMeansDefaults) {
  // Empty output leaves every statistic at its default, so the result equals what default means
  // give.
  std::string ffmpeg = stand_in("", "x.mp4: No such file or directory\n", 254);
  AnalysisResult result = analyze_exposure(video_at("/x.mp4", 0.0), MediaTools{.ffmpeg = ffmpeg});
  EXPECT_EQ(result, derive_analysis(video_at("/x.mp4", 0.0), ExposureMeans{}));
}

TEST(ExposureTest, MissingProgramGivesTheDefaultResult) {
  TempDir dir;
  for (bool is_hdr : {false, true}) {
    VideoItem video = video_at("/x.mp4", 5.0, is_hdr);
    // The program path names a file that does not exist in a fresh directory. The result still
    // carries the default means along with the video's own HDR flag.
    AnalysisResult result =
        analyze_exposure(video, MediaTools{.ffmpeg = (dir / "no-ffmpeg").string()});
    EXPECT_EQ(result.avg_luma, 118.0f);
    EXPECT_EQ(result.contrast_spread, 187.0f);
    EXPECT_EQ(result.avg_sat, 32.0f);
    EXPECT_EQ(result.is_hdr, is_hdr);
    EXPECT_EQ(result.summary, std::string(is_hdr ? "HDR → SDR BT.709 · " : "") +
                                  "exposição ajustada · nitidez precisa");
    EXPECT_EQ(result.params.brightness, 0.008941176f);
  }
}

// The real ffmpeg on flat clips: black sits at the bottom of the TV range,
// white at the top, and neither has any colour.
TEST(ExposureTest, RealFfmpegMeasuresFlatClips) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  struct Case {
    std::string colour;
    float min_luma, max_luma;
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"black", 14, 18, "luz levantada · contraste recuperado · nitidez precisa"},
      {"white", 230, 240, "exposição equilibrada · contraste recuperado · nitidez precisa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    // Solid black and white clips leave the spread at its floor of 20, which adds "contraste
    // recuperado". Their saturation under 2 is below 22, which gives 1.14. Luma decides the first
    // label: under 95 for black, above 160 for white.
    auto clip = testing::test_clip(
        "filters_" + c.colour + "_64x48.mp4",
        {"-f", "lavfi", "-i", "color=c=" + c.colour + ":size=64x48:rate=10:duration=1", "-c:v",
         "libx264", "-pix_fmt", "yuv420p"});
    AnalysisResult result = analyze_exposure(video_at(clip.string(), 1.0), locate_media_tools());
    EXPECT_GE(result.avg_luma, c.min_luma);
    EXPECT_LE(result.avg_luma, c.max_luma);
    EXPECT_EQ(result.contrast_spread, 20.0f);
    EXPECT_LT(result.avg_sat, 2.0f);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.params.saturation, 1.14f);
  }
}

TEST(ExposureTest, RealFfmpegMeasuresATestPattern) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  auto clip = testing::test_clip("filters_testsrc_96x64.mp4",
                                 {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=30:duration=0.2",
                                  "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  // Duration 0.2 seeks to min(max(−0.3, 0), 0.05) = 0.00, so measuring starts at the first frame.
  AnalysisResult result = analyze_exposure(video_at(clip.string(), 0.2), locate_media_tools());
  // A colourful pattern with dark and light parts: measured, not defaulted.
  EXPECT_NE(result, derive_analysis(video_at(clip.string(), 0.2), ExposureMeans{}));
  EXPECT_GT(result.contrast_spread, 100.0f);
  EXPECT_GT(result.avg_sat, 20.0f);
}

TEST(ExposureTest, ASourceThatNeverDeliversEndsAtTheTimeLimitOrOnAStop) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // A named pipe that nobody writes: the real ffmpeg waits on it for ever.
  struct Case {
    std::string name;
    std::chrono::milliseconds time_limit;
    bool stopped;
  };
  const std::vector<Case> cases = {
      {"time limit", std::chrono::milliseconds(100), false},
      {"stop", std::chrono::hours(1), true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    testing::Gate source(dir / "source.mp4");
    MediaTools tools = locate_media_tools();
    // The stop case has an hour-long limit, so only the stop request can end it within the test.
    tools.analysis_time_limit = c.time_limit;
    std::stop_source stop;
    std::optional<AnalysisResult> result;
    // The thread assigns the result by reference, and the join comes before any read of it. The
    // stop may arrive before the analysis starts; either way the default means must come back.
    std::jthread analysing([&] {
      result = analyze_exposure(video_at(source.path().string(), 10.0), tools, stop.get_token());
    });
    if (c.stopped) stop.request_stop();
    analysing.join();
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(*result, derive_analysis(video_at(source.path().string(), 10.0), ExposureMeans{}))
        << c.name << ": nothing measured";
  }
}

}  // namespace
}  // namespace vidora
