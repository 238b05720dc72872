// A file whose name is not valid text beside the file that its name, made
// text, spells: "caf" with a byte that is no UTF-8 and ".mp4", next to "caf",
// a real U+FFFD and ".mp4". Both records carry the same path text, so only the
// file the scan found tells them apart. Each is analysed, copied and
// exported from its own file, with the real ffprobe and ffmpeg, through the
// commands as the page calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "command_call_for_testing.h"
#include "platform/native_path.h"
#include "recording_app.h"
#include "state/app_state.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Two pictures that no reading of the wrong file can pass for the other:
// different sizes, one white and one black.
struct Twin {
  std::string colour;
  unsigned width;
  unsigned height;
  bool bright;
};
const Twin kUndecodable{"white", 64, 48, true};
const Twin kLiteral{"black", 96, 64, false};

fs::path clip_of(const Twin& twin) {
  const std::string size = std::to_string(twin.width) + "x" + std::to_string(twin.height);
  return testing::test_clip(
      "named_" + twin.colour + "_" + size + ".mp4",
      {"-f", "lavfi", "-i", "color=c=" + twin.colour + ":size=" + size + ":rate=30:duration=0.2",
       "-c:v", "libx264", "-pix_fmt", "yuv420p"});
}

// The white clip is near 235 and the black one near 16 whatever the range.
void expect_brightness(double luma, bool bright, const std::string& what) {
  if (bright) {
    EXPECT_GT(luma, 200) << what;
  } else {
    EXPECT_GE(luma, 0) << what;
    EXPECT_LT(luma, 40) << what;
  }
}

class NamesWithoutText : public ::testing::Test {
 protected:
  void SetUp() override {
    VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
    if (!testing::keeps_names_without_text_form(folder_.path())) {
      GTEST_SKIP() << "this file system keeps no name that is not text";
    }
    fs::copy_file(clip_of(kUndecodable), undecodable_);
    fs::copy_file(clip_of(kLiteral), literal_);
    Answer answer =
        testing::call_command("scan_folder", {{"path", native_path_bytes(folder_.path())}}, state_);
    ASSERT_TRUE(answer.ok) << answer.json;
    records_ = json::parse(answer.json);
    ASSERT_EQ(records_.size(), 2u) << answer.json;
    // The premise: one path text for both files.
    ASSERT_EQ(records_[0]["path"], records_[1]["path"]);
    ASSERT_EQ(records_[0]["path"], native_path_bytes(literal_));
  }

  // The twin whose file the record `record` was probed from: the name that
  // is not text gets the scan's stand-in file name.
  static const Twin& twin_of(const json& record) {
    return record["fileName"] == "video.mp4" ? kUndecodable : kLiteral;
  }

  testing::TempDir folder_;
  testing::TempDir previews_;
  const fs::path undecodable_ = folder_.path() / testing::name_without_text_form("caf", ".mp4");
  const fs::path literal_ = folder_.path() / path_from_utf8("caf\xEF\xBF\xBD.mp4");
  AppState state_{std::make_shared<MediaRegistry>(), 4321, locate_media_tools(), previews_.path()};
  json records_;
};

TEST_F(NamesWithoutText, EachRecordIsProbedAnalysedAndCopiedFromItsOwnFile) {
  for (const json& record : records_) {
    const Twin& twin = twin_of(record);
    const std::string id = record["id"];
    SCOPED_TRACE(id + " " + twin.colour);
    EXPECT_EQ(record["width"], twin.width);
    EXPECT_EQ(record["height"], twin.height);

    Answer analysis = testing::call_command("analyze_video", {{"id", id}}, state_);
    ASSERT_TRUE(analysis.ok) << analysis.json;
    expect_brightness(json::parse(analysis.json)["avgLuma"].get<double>(), twin.bright, "analysis");

    Answer copy = testing::call_command("prepare_preview_proxy", {{"id", id}}, state_);
    ASSERT_TRUE(copy.ok) << copy.json;
    Expected<fs::path> copy_file = state_.media_registry->lookup(id + "_proxy");
    ASSERT_TRUE(copy_file.has_value());
    testing::FirstFrame picture = testing::first_frame(*copy_file);
    EXPECT_EQ(picture.width, twin.width);
    EXPECT_EQ(picture.height, twin.height);
    expect_brightness(picture.mean_grey, twin.bright, "preview copy");
  }
}

TEST_F(NamesWithoutText, EachRecordIsExportedFromItsOwnFile) {
  const fs::path dest = folder_.path() / "out";
  json request = {{"destDir", native_path_bytes(dest)},
                  {"presetId", "natural_nitido"},
                  {"intensity", 0},
                  {"sharpness", "off"},
                  {"videos", records_}};
  // The batch outlives the call and reports to this handle.
  testing::RecordingApp app;
  std::optional<Answer> answer;
  Call call{"start_batch_export", {{"req", request}}, [&](Answer a) { answer = std::move(a); }};
  ASSERT_TRUE(invoke_handler(std::move(call), app, state_));
  ASSERT_TRUE(answer.has_value() && answer->ok) << (answer ? answer->json : "no answer");
  std::vector<testing::RecordedEvent> events = app.wait_for_done();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "batch-done");
  const json& summary = events.back().payload;
  EXPECT_EQ(summary["exportedCount"], 2) << summary.dump();
  EXPECT_EQ(summary["errors"], json::array());

  // The video at position i of the request is numbered i + 1.
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const Twin& twin = twin_of(records_[i]);
    SCOPED_TRACE(twin.colour);
    testing::FirstFrame picture =
        testing::first_frame(dest / ("vidora00000" + std::to_string(i + 1) + ".mp4"));
    EXPECT_EQ(picture.width, twin.width);
    EXPECT_EQ(picture.height, twin.height);
    expect_brightness(picture.mean_grey, twin.bright, "export");
  }
}

}  // namespace
}  // namespace vidora
