/*
 * Tests the sidecar parser, the frame-rate suffix stripper, the camera note built from a sidecar's
 * values, and the reader that finds a sidecar next to a clip. Small builders assemble sidecar text
 * so that each row changes one attribute. The parse, strip and note tests run as tables, and each
 * row's label goes into its failed expectations. The file tests use a fixture with its own
 * temporary folder, writing the clip and its candidate sidecars before each call to
 * read_camera_sidecar.
 */
#include "slow/camera_sidecar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "slow/camera_note.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::keeps_names_without_text_form;
using testing::name_without_text_form;
using testing::TempDir;
using testing::try_symlink;
using testing::write_file;

// Wraps body in an XML declaration and a NonRealTimeMeta root, the element the parser requires, so
// rows differ only in the elements they add inside it.
std::string sidecar_text(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta lastUpdate=\"x\">\n" + body +
         "\n</NonRealTimeMeta>\n";
}

// Puts one plain space before each attribute, the only spacing the attribute search finds; rates
// go in with their suffixes as written, so the parser's trimming and suffix stripping are
// exercised.
std::string video_frame(const std::string& capture, const std::string& format) {
  return "<VideoFrame videoCodec=\"AVC\" captureFps=\"" + capture + "\" formatFps=\"" + format +
         "\"/>";
}

std::string recording_mode(const std::string& type) {
  return "<RecordingMode type=\"" + type + "\" cacheRec=\"false\"/>";
}

// 119.88p capture over 29.97p playback with no recording mode, parsed as {119.88, 29.97, nullopt}
// and reused by the parse and file tests.
const std::string kSlowSidecar = sidecar_text(video_frame("119.88p", "29.97p"));

struct ParseCase {
  const char* label;
  std::string text;
  std::optional<CameraSidecar> expected;
};

TEST(ParseCameraSidecar, ReadsRatesAndRecordingMode) {
  // 42 copies of a two-byte UTF-8 sequence make 84 bytes; the 40-character limit keeps the first
  // 40 copies, 80 bytes, whereas a cut after 40 bytes would keep only 20 characters.
  const std::string forty_two_e_acute = [] {
    std::string s;
    for (int i = 0; i < 42; ++i) s += "\xC3\xA9";
    return s;
  }();
  std::string forty_e_acute = forty_two_e_acute.substr(0, 80);
  // A rate counts when it is above 0 and at most 1000 (1000 kept, 1000.5 dropped), and inf or nan
  // is no rate, though the mode survives. A space before = hides captureFps from the attribute
  // search, so only formatFps is read. A RecordingMode without type, or rates that do not parse,
  // leave all three values absent, which counts as no sidecar; so do a missing root and either
  // declaration.
  const std::vector<ParseCase> cases = {
      {"both rates", kSlowSidecar, CameraSidecar{119.88, 29.97, std::nullopt}},
      {"rates and mode",
       sidecar_text(video_frame("100p", "100p") + recording_mode("slowAndQuickMotion")),
       CameraSidecar{100.0, 100.0, "slowAndQuickMotion"}},
      {"mode alone", sidecar_text(recording_mode("normal")),
       CameraSidecar{std::nullopt, std::nullopt, "normal"}},
      {"interlaced and mixed suffixes", sidecar_text(video_frame("50i", "25pI")),
       CameraSidecar{50.0, 25.0, std::nullopt}},
      {"white space around the value and before the suffix",
       sidecar_text(video_frame(" 59.94 p ", "\t29.97")),
       CameraSidecar{59.94, 29.97, std::nullopt}},
      {"plain numbers and exponents", sidecar_text(video_frame("1.2e2", "+30")),
       CameraSidecar{120.0, 30.0, std::nullopt}},
      {"1000 is the largest rate", sidecar_text(video_frame("1000", "1000.5")),
       CameraSidecar{1000.0, std::nullopt, std::nullopt}},
      {"zero and negative rates", sidecar_text(video_frame("0p", "-25p") + recording_mode("x")),
       CameraSidecar{std::nullopt, std::nullopt, "x"}},
      {"words are no rates", sidecar_text(video_frame("inf", "nan") + recording_mode("x")),
       CameraSidecar{std::nullopt, std::nullopt, "x"}},
      {"spaces around the equals sign",
       sidecar_text("<VideoFrame captureFps = \"119.88p\" formatFps=\"29.97p\"/>"),
       CameraSidecar{std::nullopt, 29.97, std::nullopt}},
      {"VideoFrameRate is not VideoFrame",
       sidecar_text("<VideoFrameRate captureFps=\"119.88p\" formatFps=\"29.97p\"/>" +
                    video_frame("25p", "25p")),
       CameraSidecar{25.0, 25.0, std::nullopt}},
      {"mode kept to 40 characters, not bytes", sidecar_text(recording_mode(forty_two_e_acute)),
       CameraSidecar{std::nullopt, std::nullopt, forty_e_acute}},
      {"mode not trimmed", sidecar_text(recording_mode(" slowAndQuickMotion ")),
       CameraSidecar{std::nullopt, std::nullopt, " slowAndQuickMotion "}},
      {"mode without a type", sidecar_text("<RecordingMode cacheRec=\"false\"/>"), std::nullopt},
      {"nothing readable", sidecar_text(video_frame("fast", "slow")), std::nullopt},
      {"not a sidecar", "<Other>" + video_frame("119.88p", "29.97p") + "</Other>", std::nullopt},
      {"document type declaration", "<!DOCTYPE NonRealTimeMeta [<!ELEMENT a ANY>]>" + kSlowSidecar,
       std::nullopt},
      {"entity declaration", kSlowSidecar + "<!ENTITY x \"y\">", std::nullopt},
  };
  // The label is streamed into each failure, so a failed row names itself and the remaining rows
  // still run.
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parse_camera_sidecar(c.text), c.expected) << c.label;
  }
}

struct StripCase {
  const char* text;
  const char* stripped;
};

TEST(StripFrameRateSuffix, RemovesOnlyTrailingProgressiveAndInterlacedLetters) {
  const std::vector<StripCase> cases = {
      {"59.94p", "59.94"}, {"50i", "50"},  {"100pI", "100"}, {"25PpiI", "25"},
      {"25", "25"},        {"p", ""},      {"", ""},         {"29.97 p", "29.97 "},
      {"1p0", "1p0"},      {"pal", "pal"}, {"60q", "60q"},
  };
  for (const StripCase& c : cases) {
    EXPECT_EQ(strip_frame_rate_suffix(c.text), c.stripped) << c.text;
  }
}

struct NoteCase {
  const char* label;
  double fps;
  CameraSidecar sidecar;
  std::optional<std::string> note;
};

TEST(CameraSlowNote, FollowsRatesThenRecordingMode) {
  // Rates appear with decimal commas, as format_decimal_comma writes 119.88 and 29.97.
  const std::string rate_note =
      "a câmera Sony gravou a 119,88 fps e o arquivo toca a 29,97 fps (Slow & Quick)";
  const std::string mode_note = "a câmera Sony gravou em Slow & Quick Motion";
  // The probed fps is compared with the format rate: 29.97 * 1.0299 is about 2.99 % above it and
  // matches, 29.97 / 0.969 is about 3.2 % above and does not, and 0 skips the check. When capture
  // and format agree within 1 % (100.9 against 100), or only the capture rate is known, the mode
  // decides and must be slowAndQuickMotion in that letter case; a capture rate below the format
  // rate gives no note whatever the mode.
  const std::vector<NoteCase> cases = {
      {"capture above format", 29.97002997, {119.88, 29.97, std::nullopt}, rate_note},
      {"format rate 50 % off the probed rate", 59.94, {119.88, 29.97, std::nullopt}, std::nullopt},
      {"format rate 3 % off still counts",
       29.97 * 1.0299,
       {119.88, 29.97, std::nullopt},
       rate_note},
      {"format rate just over 3 % off", 29.97 / 0.969, {119.88, 29.97, std::nullopt}, std::nullopt},
      {"unknown probed rate skips the comparison", 0.0, {119.88, 29.97, std::nullopt}, rate_note},
      {"rates agree, mode decides", 100.0, {100.0, 100.0, "slowAndQuickMotion"}, mode_note},
      {"rates agree within 1 %", 100.0, {100.9, 100.0, "slowAndQuickMotion"}, mode_note},
      {"capture below format ignores the mode",
       50.0,
       {25.0, 50.0, "slowAndQuickMotion"},
       std::nullopt},
      {"rates agree, other mode", 100.0, {100.0, 100.0, "normal"}, std::nullopt},
      {"mode alone", 25.0, {std::nullopt, std::nullopt, "slowAndQuickMotion"}, mode_note},
      {"capture rate alone, mode decides",
       25.0,
       {120.0, std::nullopt, "slowAndQuickMotion"},
       mode_note},
      {"capture rate alone, no mode", 25.0, {120.0, std::nullopt, std::nullopt}, std::nullopt},
      {"mode compared with its letter case",
       25.0,
       {std::nullopt, std::nullopt, "SlowAndQuickMotion"},
       std::nullopt},
  };
  for (const NoteCase& c : cases) {
    EXPECT_EQ(camera_slow_note(c.fps, c.sidecar), c.note) << c.label;
  }
}

class ReadCameraSidecar : public ::testing::Test {
 protected:
  // The clip's own content does not matter to the sidecar reader.
  fs::path clip(const std::string& name) {
    fs::path path = dir_ / name;
    write_file(path, "not read");
    return path;
  }

  TempDir dir_;
};

TEST_F(ReadCameraSidecar, FindsTheSidecarBesideTheClip) {
  fs::path video = clip("C0001.MP4");
  write_file(dir_ / "C0001M01.XML", kSlowSidecar);
  EXPECT_EQ(read_camera_sidecar(video), (CameraSidecar{119.88, 29.97, std::nullopt}));
}

TEST_F(ReadCameraSidecar, TakesTheStemWithoutTheLastExtensionOnly) {
  // For a.b.mp4 the stem is a.b, so a.bM01.xml is the sidecar; aM01.XML, named from the first dot,
  // holds the mode wrong, which would show if the stem were cut too early.
  fs::path video = clip("a.b.mp4");
  write_file(dir_ / "a.bM01.xml", kSlowSidecar);
  write_file(dir_ / "aM01.XML", sidecar_text(recording_mode("wrong")));
  EXPECT_EQ(read_camera_sidecar(video), (CameraSidecar{119.88, 29.97, std::nullopt}));
}

TEST_F(ReadCameraSidecar, PrefersTheUpperCaseExtension) {
#ifdef _WIN32
  // Where names ignore case, the two writes below land in one file, so the preference cannot be
  // seen.
  GTEST_SKIP() << "Windows file names ignore case: both spellings are one file";
#endif
  fs::path video = clip("C0002.MP4");
  write_file(dir_ / "C0002M01.XML", sidecar_text(recording_mode("upper")));
  write_file(dir_ / "C0002M01.xml", sidecar_text(recording_mode("lower")));
  ASSERT_TRUE(read_camera_sidecar(video).has_value());
  EXPECT_EQ(read_camera_sidecar(video)->recording_mode, "upper");
}

TEST_F(ReadCameraSidecar, SkipsACandidateThatIsNoRegularFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names ignore case: both spellings are one file";
#endif
  fs::path video = clip("C0003.MP4");
  // A directory under the preferred name is passed over, and the lower-case file is read instead.
  fs::create_directory(dir_ / "C0003M01.XML");
  write_file(dir_ / "C0003M01.xml", sidecar_text(recording_mode("lower")));
  ASSERT_TRUE(read_camera_sidecar(video).has_value());
  EXPECT_EQ(read_camera_sidecar(video)->recording_mode, "lower");
}

TEST_F(ReadCameraSidecar, FollowsLinks) {
  fs::path video = clip("C0004.MP4");
  write_file(dir_ / "real.xml", kSlowSidecar);
  // try_symlink returns false where links cannot be made, and the test then skips instead of
  // failing.
  if (!try_symlink(dir_ / "real.xml", dir_ / "C0004M01.XML")) {
    GTEST_SKIP() << "this system does not let the test make links";
  }
  EXPECT_TRUE(read_camera_sidecar(video).has_value());
}

TEST_F(ReadCameraSidecar, IgnoresUnusableFiles) {
  // Spaces pad the sidecar to exactly kSidecarMaxBytes bytes; the next row adds one more space to
  // cross the limit.
  std::string padded_to_limit =
      kSlowSidecar + std::string(kSidecarMaxBytes - kSlowSidecar.size(), ' ');
  struct FileCase {
    const char* label;
    std::string content;
    bool read;
  };
  const std::vector<FileCase> cases = {
      {"exactly at the size limit", padded_to_limit, true},
      {"one byte over the limit", padded_to_limit + " ", false},
      {"not UTF-8", kSlowSidecar + "\xFF", false},
      {"empty", "", false},
  };
  for (const FileCase& c : cases) {
    // Each pass rewrites the same clip and sidecar names, so every case replaces the previous
    // case's content.
    fs::path video = clip("C0005.MP4");
    write_file(dir_ / "C0005M01.XML", c.content);
    EXPECT_EQ(read_camera_sidecar(video).has_value(), c.read) << c.label;
  }
}

TEST_F(ReadCameraSidecar, NothingForAStemThatIsNotText) {
  // A clip name with no text form gives no stem to build the sidecar's name from, so nothing is
  // read even though a sidecar of that name exists.
  if (!keeps_names_without_text_form(dir_.path())) {
    GTEST_SKIP() << "this file system keeps no name without a text form";
  }
  fs::path video = dir_.path() / name_without_text_form("", ".MP4");
  write_file(video, "not read");
  write_file(dir_.path() / name_without_text_form("", "M01.XML"), kSlowSidecar);
  EXPECT_FALSE(read_camera_sidecar(video).has_value());
}

TEST_F(ReadCameraSidecar, NothingWithoutASidecar) {
  EXPECT_FALSE(read_camera_sidecar(clip("C0006.MP4")).has_value());
  EXPECT_FALSE(read_camera_sidecar(dir_.path() / "missing.mp4").has_value());
  // The root and an empty path have no stem, and must give nothing rather than fail.
  EXPECT_FALSE(read_camera_sidecar(fs::path("/")).has_value());
  EXPECT_FALSE(read_camera_sidecar(fs::path()).has_value());
}

}  // namespace
}  // namespace vidora
