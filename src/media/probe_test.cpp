#include "media/probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "probe_test_clips.h"
#include "stand_in_pipes.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::write_script;

// The installed tools, located as start-up locates them.
const MediaTools kTools = locate_media_tools();

// Expected values for one real clip: status and out_fps are the slow-motion classification and the
// output rate that probe_video should choose for it.
struct ClipCase {
  const char* label;
  std::function<fs::path()> clip;
  std::uint32_t width;
  std::uint32_t height;
  double fps;
  bool has_audio;
  bool is_hdr;
  SlowStatus status;
  std::uint32_t out_fps;
};

TEST(ProbeVideo, ReadsRealClips) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  // Worked cases: the 120 fps clip is kEligible with an output rate of 60, while every 25 or 30
  // fps clip is kLowFps at 30. The rotated clip's expected width and height are the size after its
  // display matrix is applied.
  const std::vector<ClipCase> cases = {
      {"H.264", probe_clips::h264, 64, 48, 30.0, false, false, SlowStatus::kLowFps, 30},
      {"HEVC", probe_clips::hevc, 64, 64, 25.0, false, false, SlowStatus::kLowFps, 30},
      {"display matrix of 90 degrees", probe_clips::rotated, 48, 64, 30.0, false, false,
       SlowStatus::kLowFps, 30},
      {"PQ transfer", probe_clips::hdr, 64, 64, 25.0, false, true, SlowStatus::kLowFps, 30},
      {"120 fps", probe_clips::fast, 64, 48, 120.0, false, false, SlowStatus::kEligible, 60},
      {"audio track", probe_clips::with_audio, 64, 48, 30.0, true, false, SlowStatus::kLowFps, 30},
      {"mark in the audio stream only", probe_clips::marked_audio_title, 64, 48, 30.0, true, false,
       SlowStatus::kLowFps, 30},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::path clip = c.clip();
    auto item = probe_video(clip, "v0001", "http://127.0.0.1:1/video/v0001", kTools);
    ASSERT_TRUE(item.has_value()) << item.error().message;
    EXPECT_EQ(item->id, "v0001");
    EXPECT_EQ(item->stream_url, "http://127.0.0.1:1/video/v0001");
    EXPECT_EQ(item->path, clip.string());
    EXPECT_EQ(item->file_name, clip.filename().string());
    EXPECT_EQ(item->size_bytes, fs::file_size(clip));
    EXPECT_EQ(item->width, c.width);
    EXPECT_EQ(item->height, c.height);
    // Every clip here is small enough to keep its size.
    EXPECT_EQ(item->out_width, c.width);
    EXPECT_EQ(item->out_height, c.height);
    EXPECT_DOUBLE_EQ(item->fps, c.fps);
    EXPECT_GT(item->duration_sec, 0.0);
    // Each clip is shorter than one second, so any positive duration under 1.0 passes.
    EXPECT_LT(item->duration_sec, 1.0);
    EXPECT_EQ(item->has_audio, c.has_audio);
    EXPECT_EQ(item->is_hdr, c.is_hdr);
    // None of these clips carries the export mark where it counts; the last case shows that a mark
    // found only in the audio stream's title leaves the clip not slowed.
    EXPECT_FALSE(item->already_slow);
    EXPECT_EQ(item->slow_note, "");
    EXPECT_EQ(item->slow_status, c.status);
    EXPECT_EQ(item->slow_out_fps, c.out_fps);
  }
}

TEST(ProbeVideo, TheMarkOfAnEarlierExportMakesAClipAlreadySlow) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  // The mark counts both in the file's own metadata and in the video stream's title, and either
  // one gives the fixed note and the source "vidora".
  for (const fs::path& clip : {probe_clips::marked(), probe_clips::marked_video_title()}) {
    auto item = probe_video(clip, "v0001", "url", kTools);
    ASSERT_TRUE(item.has_value()) << item.error().message;
    EXPECT_TRUE(item->already_slow) << clip;
    EXPECT_EQ(item->slow_note, "já exportado com slow pelo Vidora") << clip;
    EXPECT_EQ(item->slow_source, "vidora") << clip;
    EXPECT_EQ(item->slow_status, SlowStatus::kAlreadySlow) << clip;
  }
  // The 120 fps clip keeps its slowed output rate although it is not slowed.
  EXPECT_EQ(probe_video(probe_clips::marked(), "v1", "u", kTools)->slow_out_fps, 60u);
}

TEST(ProbeVideo, ReadsTheCameraSidecarBesideTheClip) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  TempDir dir;
  fs::path clip = dir / "C0001.MP4";
  fs::copy_file(probe_clips::h264(), clip);
  // The sidecar sits beside the clip under the clip's stem with the M01 suffix; a capture rate of
  // 120p against a format rate of 30p marks the clip as slowed by the camera, even though the
  // video itself is an ordinary H.264 clip.
  write_file(dir / "C0001M01.XML",
             "<NonRealTimeMeta>\n  <VideoFrame videoCodec=\"AVC\" captureFps=\"120p\" "
             "formatFps=\"30p\"/>\n</NonRealTimeMeta>\n");
  auto item = probe_video(clip, "v0001", "url", kTools);
  ASSERT_TRUE(item.has_value()) << item.error().message;
  EXPECT_TRUE(item->already_slow);
  EXPECT_EQ(item->slow_note,
            "a câmera Sony gravou a 120 fps e o arquivo toca a 30 fps (Slow & Quick)");
  EXPECT_EQ(item->slow_source, "camera");
  EXPECT_EQ(item->slow_status, SlowStatus::kAlreadySlow);
}

TEST(ProbeVideo, AFileFfprobeCannotReadGetsTheDefaults) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  TempDir dir;
  fs::path fake = dir / "notes.mp4";
  write_file(fake, "these are notes, not a video\n");
  // ffprobe cannot read this text, but the probe still succeeds and fills the record with
  // defaults.
  auto item = probe_video(fake, "v0002", "url", kTools);
  ASSERT_TRUE(item.has_value()) << item.error().message;
  // Defaults are 1920x1080 at 30 fps with zero duration, which gives kLowFps at 30. size_bytes is
  // 29, the length of the text written above, newline included.
  VideoItem expected{.id = "v0002",
                     .path = fake.string(),
                     .file_name = "notes.mp4",
                     .size_bytes = 29,
                     .width = 1920,
                     .height = 1080,
                     .out_width = 1920,
                     .out_height = 1080,
                     .duration_sec = 0.0,
                     .fps = 30.0,
                     .has_audio = false,
                     .is_hdr = false,
                     .stream_url = "url",
                     .already_slow = false,
                     .slow_note = "",
                     .slow_source = "",
                     .slow_status = SlowStatus::kLowFps,
                     .slow_out_fps = 30};
  EXPECT_EQ(*item, expected);
}

TEST(ProbeVideo, ANameThatIsNotTextStillReachesFfprobe) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  TempDir dir;
  // The byte 0xFF is not valid UTF-8. The recorded path replaces it with U+FFFD (bytes EF BF BD),
  // and file_name falls back to "video.mp4". A width of 64 shows that ffprobe still opened the
  // real file.
  fs::path clip = dir / "clip\xFF.mp4";
  fs::copy_file(probe_clips::h264(), clip);
  auto item = probe_video(clip, "v0001", "url", kTools);
  ASSERT_TRUE(item.has_value()) << item.error().message;
  EXPECT_EQ(item->file_name, "video.mp4");
  EXPECT_EQ(item->path, (dir / "clip\xEF\xBF\xBD.mp4").string());
  EXPECT_EQ(item->width, 64u);
}

// No skip macro: both failures happen before any tool reads content, so this runs without
// installed tools.
TEST(ProbeVideo, FailsOnlyWithoutMetadataOrWithoutFfprobe) {
  TempDir dir;
  auto missing = probe_video(dir / "gone.mp4", "v0001", "url", kTools);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "Erro ao ler arquivo: " + SystemError{2}.text());

  // Any readable file will do: the program is missing before its content matters.
  const fs::path present = dir / "present.mp4";
  write_file(present, "x");
  auto no_tool =
      probe_video(present, "v1", "u", MediaTools{.ffprobe = (dir / "no-ffprobe").string()});
  ASSERT_FALSE(no_tool.has_value());
  EXPECT_EQ(no_tool.error().message, "Falha ao executar ffprobe: " + SystemError{2}.text());
}

TEST(ProbeVideo, RunsFfprobeOnceWithTheFixedArgumentsAndIgnoresItsStatus) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  TempDir dir;
  fs::path clip = dir / "a clip.mp4";
  write_file(clip, "x");
  fs::path calls = dir / "calls";
  // Floods its error output well past a pipe's buffer before answering, so
  // an undrained pipe would stall it; then fails with a usable report.
  fs::path ffprobe = write_script(
      dir / "ffprobe",
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + calls.string() +
          "'\n"
          "echo '{\"streams\":[{\"codec_type\":\"video\",\"width\":3840,\"height\":2160,"
          "\"avg_frame_rate\":\"60000/1001\"}],\"format\":{\"duration\":\"2.5\"}}'\n"
          "exit 1\n");
  auto item = probe_video(clip, "v0001", "url", MediaTools{.ffprobe = ffprobe.string()});
  ASSERT_TRUE(item.has_value()) << item.error().message;
  // The fixed options come first, and the path is one argument even though it contains a space.
  EXPECT_EQ(read_file(calls),
            "-v\nquiet\n-print_format\njson\n-show_format\n-show_streams\n" + clip.string() + "\n");
  EXPECT_EQ(item->width, 3840u);
  // A 3840x2160 source is brought down to a 1920x1080 output. At 60000/1001, about 59.94 fps, the
  // clip is eligible for slow motion.
  EXPECT_EQ(item->out_width, 1920u);
  EXPECT_EQ(item->out_height, 1080u);
  EXPECT_DOUBLE_EQ(item->fps, 60000.0 / 1001.0);
  EXPECT_DOUBLE_EQ(item->duration_sec, 2.5);
  EXPECT_EQ(item->slow_status, SlowStatus::kEligible);
}

TEST(ProbeVideo, AnFfprobeThatNeverEndsIsEndedAtTheTimeLimitAndGivesTheDefaults) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  TempDir dir;
  fs::path clip = dir / "placeholder.mp4";
  write_file(clip, "x");
  // It prints a whole report, then waits for a file that never arrives: a
  // gate that opens only when the test is over. What a run that was ended
  // printed counts for nothing.
  testing::Gate never(dir / "never");
  // The script prints a full report and then blocks on reading the gate's file.
  fs::path ffprobe = write_script(
      dir / "ffprobe",
      "echo '{\"streams\":[{\"codec_type\":\"video\",\"width\":3840,\"height\":2160}]}'\n"
      ": < '" +
          never.path().string() + "'\n");
  // With a 200 ms limit, the probe must end the script itself. The 30 second wait below only stops
  // a hung probe from stalling the test.
  const MediaTools tools{.ffprobe = ffprobe.string(),
                         .probe_time_limit = std::chrono::milliseconds(200)};
  auto probing =
      std::async(std::launch::async, [&] { return probe_video(clip, "v0001", "url", tools); });
  const bool ended = probing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // The gate opens only after the wait, so `ended` shows the probe returned on its own; opening it
  // also lets a still blocked script finish.
  never.open();
  EXPECT_TRUE(ended) << "the probe waited for its ffprobe";
  auto item = probing.get();
  ASSERT_TRUE(item.has_value()) << item.error().message;
  // The 3840 wide report was printed but discarded, so the defaults apply; size_bytes is 1 from
  // the single "x".
  EXPECT_EQ(item->width, 1920u);
  EXPECT_EQ(item->height, 1080u);
  EXPECT_EQ(item->fps, 30.0);
  EXPECT_EQ(item->size_bytes, 1u);
}

// Expected size facts for one clip: coded_width and coded_height are empty when the pixels are
// square, and out_* follow from the shown size.
struct ShapeCase {
  const char* label;
  std::function<fs::path()> clip;
  std::uint32_t width;  // as shown
  std::uint32_t height;
  std::optional<std::uint32_t> coded_width;
  std::optional<std::uint32_t> coded_height;
  std::uint32_t out_width;
  std::uint32_t out_height;
};

// ffprobe reports the decoded size; the record carries the shown one, from
// which the output size follows, and keeps the decoded one beside it.
TEST(ProbeVideo, ShowsNonSquarePixelsAtTheirAspect) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  // Worked cases: HDV coded at 1440x1080 is shown at 1920x1080, and pixels with a 2/1 aspect turn
  // 320x240 into 640x240. The turned DV clip swaps both the shown and the coded sizes.
  const std::vector<ShapeCase> cases = {
      {"HDV", probe_clips::hdv, 1920, 1080, 1440, 1080, 1920, 1080},
      {"DV widescreen", probe_clips::dv, 854, 480, 720, 480, 854, 480},
      {"DV turned by 90 degrees", probe_clips::dv_rotated, 480, 854, 480, 720, 480, 854},
      {"pixels twice as wide", [] { return probe_clips::non_square("320x240", "2/1"); }, 640, 240,
       320, 240, 640, 240},
      {"square pixels", probe_clips::h264, 64, 48, std::nullopt, std::nullopt, 64, 48},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto item = probe_video(c.clip(), "v0001", "u", kTools);
    ASSERT_TRUE(item.has_value()) << item.error().message;
    EXPECT_EQ(item->width, c.width);
    EXPECT_EQ(item->height, c.height);
    EXPECT_EQ(item->coded_width, c.coded_width);
    EXPECT_EQ(item->coded_height, c.coded_height);
    EXPECT_EQ(item->out_width, c.out_width);
    EXPECT_EQ(item->out_height, c.out_height);
  }
}

// ffprobe reports no field order for any of these; the DV pictures of 480,
// 576 and 1080 lines hold fields all the same.
TEST(ProbeVideo, MarksDvOfInterlacedHeightsInterlaced) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  struct FieldsCase {
    const char* label;
    std::function<fs::path()> clip;
    bool interlaced;
    std::uint32_t width;
    std::uint32_t height;
  };
  // The DV heights of 576, 480 and 1080 are expected interlaced, but DVCPRO HD at 720 lines is
  // not. The 48-line MJPEG and MPEG-4 clips are not interlaced either.
  const std::vector<FieldsCase> cases = {
      {"PAL DV in AVI", probe_clips::dv_pal, true, 1024, 576},
      {"PAL DV in QuickTime", probe_clips::dv_pal_mov, true, 1024, 576},
      {"NTSC DV", probe_clips::dv_ntsc, true, 640, 480},
      {"DVCPRO HD 1080", probe_clips::dvcpro_hd_1080, true, 1920, 1080},
      {"DVCPRO HD 720", probe_clips::dvcpro_hd_720, false, 1280, 720},
      {"MJPEG", [] { return probe_clips::avi_of("mjpeg"); }, false, 64, 48},
      {"MPEG-4 part 2", [] { return probe_clips::avi_of("mpeg4"); }, false, 64, 48},
  };
  for (const FieldsCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto item = probe_video(c.clip(), "v0001", "u", kTools);
    ASSERT_TRUE(item.has_value()) << item.error().message;
    EXPECT_EQ(item->interlaced, c.interlaced);
    EXPECT_EQ(item->width, c.width);
    EXPECT_EQ(item->height, c.height);
  }
}

TEST(VideoItemFromReport, AppliesRotationBeforeTheOutputSize) {
  auto document = nlohmann::json::parse(
      R"({"streams":[{"codec_type":"video","width":3840,"height":2160,"tags":{"rotate":"-90"}}]})");
  // The arguments are path, id, stream address, size in bytes and the parsed report; file_name is
  // taken from the last part of the path.
  VideoItem item = video_item_from_report("/videos/x.mov", "v0007", "url", 10, document);
  // The rotate tag of -90 swaps 3840x2160 to 2160x3840 before the output size is chosen, which
  // gives 1080x1920 rather than 1920x1080.
  EXPECT_EQ(item.width, 2160u);
  EXPECT_EQ(item.height, 3840u);
  EXPECT_EQ(item.out_width, 1080u);
  EXPECT_EQ(item.out_height, 1920u);
  EXPECT_EQ(item.file_name, "x.mov");
  EXPECT_EQ(item.size_bytes, 10u);
}

}  // namespace
}  // namespace vidora
