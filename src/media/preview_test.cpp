#include "media/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_call_for_testing.h"
#include "error_kind_of.h"
#include "media/path_components.h"
#include "media/preview_key.h"
#include "media/probe.h"
#include "media/siphash.h"
#include "mp4_boxes_for_testing.h"
#include "platform/process.h"
#include "poison_for_testing.h"
#include "probe_test_clips.h"
#include "stand_in_pipes.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotFound = "Vídeo não encontrado.";
constexpr const char* kFailed = "Não foi possível gerar a prévia compatível deste vídeo.";
constexpr const char* kMissingProgram =
    "Erro ao gerar prévia leve: No such file or directory (os error 2)";

// What the stand-ins write: an MP4 whose index lists a picture, or sound alone.
const std::string kPictureCopy =
    testing::box("ftyp", "isom") +
    testing::box("moov", testing::track_box("vide", 1) + testing::track_box("soun", 2)) +
    testing::box("mdat", "frames");
const std::string kSoundCopy = testing::box("ftyp", "isom") +
                               testing::box("moov", testing::track_box("soun", 2)) +
                               testing::box("mdat", "frames");

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::string text = testing::read_file(file);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The name that versions before recipe numbers gave the copy of a source
// with a path of this system's grammar and without a prefix: the key over
// the path, the length and the time alone.
std::string earlier_copy_name(const std::string& id, const fs::path& source) {
  const std::string bytes = native_path_bytes(source);
  const SplitPath split = split_path(bytes, native_path_style());
  EXPECT_FALSE(split.prefix) << source;
  SipHasher hasher = siphash13_zero_key();
  std::uint64_t count = 0;
  for (std::string_view component : split.components) {
    hasher.write(component);
    count = std::rotr(count + component.size(), 2);
  }
  hasher.write_u64_le(count);
  const SourceStamp stamp = read_source_stamp(source);
  for (const std::optional<std::uint64_t>& value :
       {stamp.length_bytes, stamp.modified_unix_seconds}) {
    EXPECT_TRUE(value) << source;
    hasher.write_u64_le(1);
    hasher.write_u64_le(value.value_or(0));
  }
  return preview_file_name(id, hasher.finish());
}

// Both sides of a copy are even: ffmpeg's "-2" makes the long side so, and
// the short side is held to an even number of at most 720.
constexpr const char* kCopyFilters =
    "scale=w='if(gte(iw,ih),-2,max(2,2*trunc(min(720,iw)/2)))':"
    "h='if(gte(iw,ih),max(2,2*trunc(min(720,ih)/2)),-2)',fps=30,format=yuv420p";

class PreviewTest : public ::testing::Test {
 protected:
  // The state's ffmpeg is the one each test puts in the work folder; the
  // copies go to their own temporary folder.
  PreviewTest()
      : state_(std::make_shared<MediaRegistry>(), 4321, MediaTools{.ffmpeg = ffmpeg_.string()},
               temp_.path()) {}

  // Makes the state's ffmpeg a stand-in: it appends each run's arguments to
  // "runs" (one per line, after a "run" line), then does `behaviour`, in
  // which $out is the output path it was given.
  void stand_in(const std::string& behaviour) {
    testing::write_script(ffmpeg_, "{ echo run; printf '%s\\n' \"$@\"; } >> '" +
                                       (work_ / "runs").string() +
                                       "'\n"
                                       "for out; do :; done\n" +
                                       behaviour + "\n");
  }
  // A stand-in command that writes `bytes` to $out.
  std::string writes(const std::string& bytes) {
    const fs::path file = work_ / ("bytes-" + std::to_string(++written_));
    testing::write_file(file, bytes);
    return "cat '" + file.string() + "' > \"$out\"";
  }
  void writing_stand_in() { stand_in(writes(kPictureCopy)); }
  // Makes the state's ffmpeg hand over to the installed one.
  void use_real_ffmpeg() {
    testing::write_script(ffmpeg_, "exec '" + locate_media_tools().ffmpeg + "' \"$@\"\n");
  }

  int runs() const {
    if (!fs::exists(work_ / "runs")) return 0;
    int count = 0;
    for (const std::string& line : lines_of(work_ / "runs")) count += line == "run";
    return count;
  }

  // A source of a few bytes in the work folder, registered as `id`.
  fs::path register_source(const std::string& id, const std::string& name = "clip.mp4") {
    fs::path source = work_ / name;
    testing::write_file(source, "source bytes");
    register_media(state_, id, source);
    return source;
  }

  // Where the copy of `source` registered as `id` belongs.
  fs::path expected_copy(const std::string& id, const fs::path& source) const {
    return temp_ / preview_file_name(
                       id, preview_cache_key(source, read_source_stamp(source), kPreviewRecipe));
  }

  Expected<fs::path> lookup(const std::string& id) { return state_.media_registry->lookup(id); }

  int written_ = 0;
  testing::TempDir temp_;  // the temporary folder the copies go to
  testing::TempDir work_;  // sources and stand-ins
  const fs::path ffmpeg_ = work_ / "ffmpeg";
  AppState state_;
};

struct ProbedStream {
  std::string codec_type;
  std::string codec_name;
  int width = 0;
  int height = 0;
  std::string pix_fmt;
  std::string r_frame_rate;
};

std::vector<ProbedStream> probe(const fs::path& file) {
  const std::vector<std::string> args = {
      "-v",
      "error",
      "-show_entries",
      "stream=codec_type,codec_name,width,height,pix_fmt,r_frame_rate",
      "-of",
      "json",
      file.string()};
  auto run = run_and_capture(locate_media_tools().ffprobe, args);
  EXPECT_TRUE(run && run->exit_code == 0) << file;
  std::vector<ProbedStream> streams;
  if (!run) return streams;
  auto document = nlohmann::json::parse(run->output);
  for (const auto& stream : document["streams"]) {
    streams.push_back({stream.value("codec_type", ""), stream.value("codec_name", ""),
                       stream.value("width", 0), stream.value("height", 0),
                       stream.value("pix_fmt", ""), stream.value("r_frame_rate", "")});
  }
  return streams;
}

struct CopyCase {
  std::string clip;  // the cached clip's name
  std::string size;  // the source picture, WxH
  bool with_audio;
  int expected_width;
  int expected_height;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.clip; }

class PreviewCopyTest : public PreviewTest, public ::testing::WithParamInterface<CopyCase> {};

// The real ffmpeg: landscape limited in height, portrait in width, small
// pictures never enlarged, 30 fps 4:2:0 H.264, audio only where there was.
TEST_P(PreviewCopyTest, MakesALightCopyWithTheRealFfmpeg) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  VIDORA_SKIP_WITHOUT_STAND_INS();
  const CopyCase& c = GetParam();
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=" + c.size + ":rate=25"};
  if (c.with_audio) {
    args.insert(args.end(),
                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-c:a", "aac"});
  }
  args.insert(args.end(),
              {"-t", "0.08", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  fs::path source = testing::test_clip(c.clip, args);
  register_media(state_, "v0001", source);

  use_real_ffmpeg();
  auto url = prepare_preview_proxy("v0001", state_);
  ASSERT_TRUE(url) << url.error().message;
  EXPECT_EQ(*url, "http://127.0.0.1:4321/video/v0001_proxy");
  fs::path copy = expected_copy("v0001", source);
  EXPECT_EQ(lookup("v0001_proxy").value_or(""), copy);
  // The finished copy and nothing else: no partial file stays behind.
  EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{copy.filename().string()});

  std::vector<ProbedStream> streams = probe(copy);
  ASSERT_EQ(streams.size(), c.with_audio ? 2u : 1u);
  for (const ProbedStream& stream : streams) {
    if (stream.codec_type == "audio") {
      EXPECT_EQ(stream.codec_name, "aac");
      continue;
    }
    EXPECT_EQ(stream.codec_name, "h264");
    EXPECT_EQ(stream.width, c.expected_width);
    EXPECT_EQ(stream.height, c.expected_height);
    EXPECT_EQ(stream.pix_fmt, "yuv420p");
    EXPECT_EQ(stream.r_frame_rate, "30/1");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PreviewCopyTest,
    ::testing::Values(CopyCase{"preview_3840x2160.mp4", "3840x2160", false, 1280, 720},
                      CopyCase{"preview_1080x1920.mp4", "1080x1920", false, 720, 1280},
                      CopyCase{"preview_640x360_audio.mp4", "640x360", true, 640, 360},
                      // Odd sides, as screen recordings and cropped edits
                      // have them, become even.
                      CopyCase{"preview_1279x719.mp4", "1279x719", false, 1278, 718},
                      CopyCase{"preview_719x1279.mp4", "719x1279", false, 718, 1278},
                      CopyCase{"preview_1281x961.mp4", "1281x961", false, 960, 720}),
    [](const ::testing::TestParamInfo<CopyCase>& param_info) {
      std::string name = param_info.param.size + (param_info.param.with_audio ? "_audio" : "");
      return name;
    });

TEST_F(PreviewTest, RunsFfmpegWithExactlyTheCopyArguments) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  fs::path source = register_source("v0001", "a clip (1).mp4");
  writing_stand_in();
  ASSERT_TRUE(prepare_preview_proxy("v0001", state_));

  fs::path copy = expected_copy("v0001", source);
  std::vector<std::string> recorded = lines_of(work_ / "runs");
  ASSERT_EQ(recorded.size(), 24u);  // the run marker and 23 arguments
  const std::vector<std::string> expected = {
      "run", "-y",   "-hide_banner", "-loglevel", "error",   "-i",        source.string(), "-t",
      "45",  "-vf",  kCopyFilters,   "-c:v",      "libx264", "-preset",   "ultrafast",     "-crf",
      "24",  "-c:a", "aac",          "-b:a",      "96k",     "-movflags", "+faststart",
  };
  EXPECT_EQ(std::vector<std::string>(recorded.begin(), recorded.begin() + 23), expected);

  // The output is a private name beside the copy, still ending in ".mp4" so
  // that ffmpeg picks the MP4 container; the copy takes its name afterwards.
  fs::path written = recorded.back();
  EXPECT_EQ(written.parent_path(), temp_.path());
  EXPECT_TRUE(written.filename().string().starts_with(copy.stem().string() + ".partial-"))
      << written;
  EXPECT_EQ(written.extension(), ".mp4");
  EXPECT_FALSE(fs::exists(written));
  EXPECT_EQ(testing::read_file(copy), kPictureCopy);
  EXPECT_EQ(copy.filename().string().size(), std::string("vidora_preview_v0001_").size() + 16 + 4);
}

// The scanned record decides which stream holds the picture and whether its
// frames are interlaced; an ordinary record leaves the arguments as above.
TEST(PreviewFfmpegArgs, FollowTheScannedRecord) {
  struct ArgsCase {
    const char* label;
    std::optional<std::int64_t> video_stream;
    bool interlaced;
    std::vector<std::string> after_input;  // up to "-c:v"
  };
  const std::string deinterlaced = std::string("bwdif=mode=send_frame,") + kCopyFilters;
  const std::vector<ArgsCase> cases = {
      {"ordinary", std::nullopt, false, {"-t", "45", "-vf", kCopyFilters}},
      {"cover beside the video",
       1,
       false,
       {"-map", "0:1", "-map", "0:a:0?", "-t", "45", "-vf", kCopyFilters}},
      {"covers only",
       kNoVideoStream,
       false,
       {"-map", "0:V", "-map", "0:a:0?", "-t", "45", "-vf", kCopyFilters}},
      {"interlaced", std::nullopt, true, {"-t", "45", "-vf", deinterlaced}},
      {"interlaced beside a cover",
       0,
       true,
       {"-map", "0:0", "-map", "0:a:0?", "-t", "45", "-vf", deinterlaced}},
  };
  for (const ArgsCase& c : cases) {
    VideoItem video;
    video.video_stream = c.video_stream;
    video.interlaced = c.interlaced;
    const std::vector<std::string> args = preview_ffmpeg_args("in.mp4", "out.mp4", video);
    const auto input = std::find(args.begin(), args.end(), "in.mp4");
    const auto encoder = std::find(args.begin(), args.end(), "-c:v");
    ASSERT_TRUE(input != args.end() && encoder != args.end()) << c.label;
    EXPECT_EQ(
        std::vector<std::string>(args.begin(), input + 1),
        (std::vector<std::string>{"-y", "-hide_banner", "-loglevel", "error", "-i", "in.mp4"}))
        << c.label;
    EXPECT_EQ(std::vector<std::string>(input + 1, encoder), c.after_input) << c.label;
    EXPECT_EQ(args.back(), "out.mp4") << c.label;
  }
}

// ffprobe reports no field order for DV, MJPEG or MPEG-4 in AVI. From the
// records the real ffprobe makes of them, DV is deinterlaced first, and the
// progressive codecs keep exactly the line they always had.
TEST(PreviewFfmpegArgs, DeinterlaceDvOfUnknownFieldOrderOnly) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  struct CodecCase {
    const char* label;
    std::function<fs::path()> clip;
    std::string filters;
  };
  const std::vector<CodecCase> cases = {
      {"PAL DV", probe_clips::dv_pal, std::string("bwdif=mode=send_frame,") + kCopyFilters},
      {"NTSC DV", probe_clips::dv_ntsc, std::string("bwdif=mode=send_frame,") + kCopyFilters},
      {"MJPEG", [] { return probe_clips::avi_of("mjpeg"); }, kCopyFilters},
      {"MPEG-4 part 2", [] { return probe_clips::avi_of("mpeg4"); }, kCopyFilters},
  };
  for (const CodecCase& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path clip = c.clip();
    auto video = probe_video(clip, "v0001", "u", locate_media_tools());
    ASSERT_TRUE(video) << video.error().message;
    const std::vector<std::string> expected = {
        "-y",   "-hide_banner", "-loglevel", "error",   "-i",        clip.string(), "-t",     "45",
        "-vf",  c.filters,      "-c:v",      "libx264", "-preset",   "ultrafast",   "-crf",   "24",
        "-c:a", "aac",          "-b:a",      "96k",     "-movflags", "+faststart",  "out.mp4"};
    EXPECT_EQ(preview_ffmpeg_args(clip, "out.mp4", *video), expected);
  }
}

TEST_F(PreviewTest, ReusesAnExistingCopyWithoutRunningFfmpeg) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  register_source("v0001");
  writing_stand_in();
  auto first = prepare_preview_proxy("v0001", state_);
  ASSERT_TRUE(first);
  auto second = prepare_preview_proxy("v0001", state_);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(runs(), 1);

  // A later run of the program, the same file scanned to the same id.
  AppState restarted(std::make_shared<MediaRegistry>(), 5555, state_.media_tools, temp_.path());
  register_media(restarted, "v0001", work_ / "clip.mp4");
  auto again = prepare_preview_proxy("v0001", restarted);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "http://127.0.0.1:5555/video/v0001_proxy");
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(restarted.media_registry->lookup("v0001_proxy").value_or(""),
            lookup("v0001_proxy").value_or(""));
}

// An earlier version kept copies of sources with sound alone under the
// copy's name; such a copy is never served again.
TEST_F(PreviewTest, ACopyWithoutAPictureInPlaceIsNotReused) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  fs::path copy = expected_copy("v0001", register_source("v0001"));
  testing::write_file(copy, kSoundCopy);
  stand_in("exit 1");
  auto url = prepare_preview_proxy("v0001", state_);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error().message, kFailed);
  EXPECT_EQ(testing::error_kind_of(lookup("v0001_proxy")), ErrorKind::kNotFound);
  EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{});

  testing::write_file(copy, kSoundCopy);
  writing_stand_in();
  ASSERT_TRUE(prepare_preview_proxy("v0001", state_));
  EXPECT_EQ(lookup("v0001_proxy").value_or(""), copy);
  EXPECT_EQ(testing::read_file(copy), kPictureCopy);
  EXPECT_EQ(runs(), 2);
}

TEST_F(PreviewTest, ATouchedSourceGetsANewCopy) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  fs::path source = register_source("v0001");
  writing_stand_in();
  ASSERT_TRUE(prepare_preview_proxy("v0001", state_));
  fs::path old_copy = lookup("v0001_proxy").value_or("");

  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(10));
  ASSERT_TRUE(prepare_preview_proxy("v0001", state_));
  fs::path new_copy = lookup("v0001_proxy").value_or("");

  EXPECT_NE(new_copy, old_copy);
  EXPECT_EQ(new_copy, expected_copy("v0001", source));
  EXPECT_TRUE(fs::exists(old_copy));  // the old copy is left where it is
  EXPECT_TRUE(fs::exists(new_copy));
  EXPECT_EQ(runs(), 2);
}

// A copy an earlier version made in place is that version's picture (combed,
// or of another size): it is not found under the current recipe's name, so a
// new copy is made, which the next call reuses. The earlier one stays, as a
// touched source's old copy does.
TEST_F(PreviewTest, ACopyOfAnEarlierRecipeIsNotReused) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  const fs::path source = register_source("v0001");
  const fs::path earlier = temp_ / earlier_copy_name("v0001", source);
  const fs::path current = expected_copy("v0001", source);
  ASSERT_NE(earlier, current);
  testing::write_file(earlier, kPictureCopy);
  writing_stand_in();

  ASSERT_EQ(prepare_preview_proxy("v0001", state_).value_or(""),
            "http://127.0.0.1:4321/video/v0001_proxy");
  EXPECT_EQ(lookup("v0001_proxy").value_or(""), current);
  EXPECT_EQ(runs(), 1);
  ASSERT_TRUE(prepare_preview_proxy("v0001", state_));
  EXPECT_EQ(lookup("v0001_proxy").value_or(""), current);
  EXPECT_EQ(runs(), 1);
  EXPECT_TRUE(fs::exists(earlier));
}

TEST_F(PreviewTest, UnreadableSourceMetadataOnlyChangesTheKey) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  fs::path source = work_ / "gone.mp4";
  register_media(state_, "v0001", source);
  writing_stand_in();
  ASSERT_TRUE(prepare_preview_proxy("v0001", state_));
  EXPECT_EQ(
      lookup("v0001_proxy").value_or(""),
      temp_ / preview_file_name("v0001", preview_cache_key(source, SourceStamp{}, kPreviewRecipe)));
}

// What the state's ffmpeg is in a failure case.
enum class Program { kInvalid, kStandIn, kMissing, kNotExecutable };

struct FailureCase {
  std::string name;
  Program program;
  std::string behaviour;  // the stand-in's
  std::string expected;
};

// Whatever goes wrong, nothing is registered and nothing is left under the
// copy's name (or a private one) for a later call to serve.
TEST_F(PreviewTest, AFailedRunLeavesNoCopyAndNoEntry) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  const FailureCase cases[] = {
      {"output written, then failure", Program::kStandIn, "printf half > \"$out\"; exit 1",
       kFailed},
      {"killed mid-run", Program::kStandIn, "printf half > \"$out\"; kill -9 $$", kFailed},
      {"success without output", Program::kStandIn, "exit 0",
       "Erro ao gerar prévia leve: No such file or directory (os error 2)"},
      {"success with sound alone", Program::kStandIn, writes(kSoundCopy), kFailed},
      {"success with a file that is no MP4", Program::kStandIn, "printf copy > \"$out\"", kFailed},
      {"ffmpeg missing", Program::kMissing, "", kMissingProgram},
      {"ffmpeg not executable", Program::kNotExecutable, "",
       "Erro ao gerar prévia leve: Permission denied (os error 13)"},
  };
  register_source("v0001");
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ffmpeg_);
    if (c.program == Program::kStandIn) stand_in(c.behaviour);
    if (c.program == Program::kNotExecutable) testing::write_file(ffmpeg_, "exit 0\n");
    auto url = prepare_preview_proxy("v0001", state_);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message, c.expected);
    EXPECT_EQ(testing::error_kind_of(lookup("v0001_proxy")), ErrorKind::kNotFound);
    EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{});
  }
  // A later call tries again and succeeds.
  writing_stand_in();
  ASSERT_TRUE(prepare_preview_proxy("v0001", state_));
  EXPECT_TRUE(lookup("v0001_proxy"));
}

// Sources the real ffmpeg makes no picture of: one it cannot decode (it
// fails), and a file of sound alone (it ends with status 0 and writes a copy
// without a picture, which is a failure like any other).
TEST_F(PreviewTest, ASourceFfmpegCannotDecodeFails) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  VIDORA_SKIP_WITHOUT_STAND_INS();
  const fs::path text = register_source("v0001", "text.mp4");
  const fs::path sound = testing::test_clip(
      "preview_sound_only.mp4",
      {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=0.3", "-c:a", "aac"});
  use_real_ffmpeg();
  for (const fs::path& source : {text, sound}) {
    SCOPED_TRACE(source.filename().string());
    register_media(state_, "v0001", source);
    auto url = prepare_preview_proxy("v0001", state_);
    ASSERT_FALSE(url);
    EXPECT_EQ(url.error().message, kFailed);
    EXPECT_EQ(testing::error_kind_of(lookup("v0001_proxy")), ErrorKind::kNotFound);
    EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{});
  }
}

TEST_F(PreviewTest, UnknownIdOrPoisonedRegistryIsNotFound) {
  register_source("v0001");
  writing_stand_in();
  for (const char* id : {"v0002", "V0001", "v0001 ", "", "v0001_proxy"}) {
    auto url = prepare_preview_proxy(id, state_);
    ASSERT_FALSE(url) << id;
    EXPECT_EQ(url.error().message, kNotFound) << id;
  }

  testing::poison(*state_.media_registry);
  auto url = prepare_preview_proxy("v0001", state_);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error().message, kNotFound);
  EXPECT_EQ(runs(), 0);
}

// Requests for preview copies sent at once, through the dispatcher as the
// page sends them (the player asks again whenever it cannot play a video).
class PreviewRequestsAtOnce : public PreviewTest {
 protected:
  void SetUp() override { VIDORA_SKIP_WITHOUT_STAND_INS(); }

  // The stand-in ffmpeg, once started, holds until the test opens its gate
  // (a named pipe), so that every request certainly arrives while it runs;
  // then it does `behaviour`.
  void use_held_stand_in(const std::string& behaviour) {
    gate_.emplace(work_ / "gate");
    stand_in(": < '" + gate_->path().string() + "'\n" + behaviour);
  }

  // Sends every request at once and answers them in order. The gate opens
  // once every request for each copy in `copies` has joined its run.
  std::vector<Answer> request_at_once(const std::vector<std::string>& ids,
                                      const std::map<fs::path, std::size_t>& copies) {
    std::vector<Answer> answers(ids.size());
    {
      std::vector<std::jthread> requests;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        requests.emplace_back([&, i] {
          answers[i] = testing::call_command("prepare_preview_proxy", {{"id", ids[i]}}, state_);
        });
      }
      for (const auto& [copy, count] : copies) {
        EXPECT_TRUE(state_.preview_runs.await_callers(
            copy, count, std::chrono::steady_clock::now() + std::chrono::seconds(30)))
            << copy;
      }
      // Every run goes on once the gate is open, so that even a broken
      // build that runs ffmpeg per request ends.
      gate_->open();
      requests.clear();  // waits for every answer
    }
    return answers;
  }

  static std::string quoted(const std::string& text) { return "\"" + text + "\""; }

  std::optional<testing::Gate> gate_;
};

TEST_F(PreviewRequestsAtOnce, RequestsForOneCopyShareOneFfmpegRun) {
  fs::path first = register_source("v0001", "first.mp4");
  fs::path second = register_source("v0002", "second.mp4");
  use_held_stand_in(writes(kPictureCopy));
  std::vector<std::string> ids(20, "v0001");
  ids.insert(ids.end(), 5, "v0002");
  std::vector<Answer> answers = request_at_once(
      ids, {{expected_copy("v0001", first), 20}, {expected_copy("v0002", second), 5}});

  // One run per copy, whatever the number of requests.
  EXPECT_EQ(runs(), 2);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_TRUE(answers[i].ok) << answers[i].json;
    EXPECT_EQ(answers[i].json, quoted("http://127.0.0.1:4321/video/" + ids[i] + "_proxy"));
  }
  EXPECT_EQ(lookup("v0001_proxy").value_or(""), expected_copy("v0001", first));
  EXPECT_EQ(lookup("v0002_proxy").value_or(""), expected_copy("v0002", second));
  EXPECT_EQ(folder_entries(temp_.path()).size(), 2u);  // no partial file stays

  // Later requests reuse the copy.
  Answer later = testing::call_command("prepare_preview_proxy", {{"id", "v0001"}}, state_);
  EXPECT_EQ(later.json, answers[0].json);
  EXPECT_EQ(runs(), 2);
}

TEST_F(PreviewRequestsAtOnce, AFailedRunAnswersEveryRequestAndALaterOneRunsAgain) {
  fs::path source = register_source("v0001");
  use_held_stand_in("printf half > \"$out\"; exit 1");
  std::vector<Answer> answers = request_at_once(std::vector<std::string>(20, "v0001"),
                                                {{expected_copy("v0001", source), 20}});

  EXPECT_EQ(runs(), 1);
  for (const Answer& answer : answers) {
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, quoted(kFailed));
  }
  EXPECT_EQ(testing::error_kind_of(lookup("v0001_proxy")), ErrorKind::kNotFound);
  EXPECT_EQ(folder_entries(temp_.path()), std::vector<std::string>{});

  // The failure is not remembered: the next request runs ffmpeg again.
  writing_stand_in();
  Answer later = testing::call_command("prepare_preview_proxy", {{"id", "v0001"}}, state_);
  EXPECT_TRUE(later.ok) << later.json;
  EXPECT_EQ(later.json, quoted("http://127.0.0.1:4321/video/v0001_proxy"));
  EXPECT_EQ(runs(), 2);
}

TEST_F(PreviewTest, ASourceThatNeverDeliversFailsAtTheTimeLimit) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // A named pipe that nobody writes: the real ffmpeg waits on it for ever,
  // and the command with it, but for the time limit.
  testing::Gate source(work_ / "source.mp4");
  AppState state(std::make_shared<MediaRegistry>(), 4321,
                 MediaTools{.ffmpeg = locate_media_tools().ffmpeg,
                            .preview_time_limit = std::chrono::milliseconds(100)},
                 temp_.path());
  register_media(state, "v0001", source.path());
  auto url = prepare_preview_proxy("v0001", state);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error().message, kFailed);
  EXPECT_FALSE(state.media_registry->lookup("v0001_proxy"));
  EXPECT_TRUE(fs::is_empty(temp_.path())) << "no copy, no partial file";
}

}  // namespace
}  // namespace vidora
