// Names outside ASCII from the page to the media tools and back: a scan, a
// preview copy and an export of "Vídeos do João/Ação 1.mp4", through the
// commands as the page calls them. The tools are a compiled stand-in that
// opens every path it is given and logs its arguments, so the same test
// runs where no real ffmpeg or shell exists; on Windows it shows that no
// step goes through the narrow code page, which cannot spell these names.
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
#include "stand_in_video.h"
#include "state/app_state.h"
#include "test_lines.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ToolRun = std::vector<std::string>;

constexpr const char* kLogVariable = "VIDORA_STAND_IN_LOG";
constexpr std::uint16_t kPort = 4321;

const std::string kSeparator(1, static_cast<char>(fs::path::preferred_separator));

// The value after `key` in an argument list; empty when there is none.
std::string value_after(const ToolRun& run, const std::string& key) {
  for (std::size_t i = 0; i + 1 < run.size(); ++i) {
    if (run[i] == key) return run[i + 1];
  }
  return {};
}

class NonAsciiPaths : public ::testing::Test {
 protected:
  NonAsciiPaths() {
    fs::create_directories(folder_);
    fs::create_directories(previews_);
    testing::write_file(clip_, "never decoded");
    testing::set_environment(kLogVariable, native_path_bytes(log_));
  }
  ~NonAsciiPaths() override { testing::set_environment(kLogVariable, std::nullopt); }

  // The texts are spelled out here, not derived from the paths, so that a
  // conversion that damages them on the way cannot also damage what they
  // are compared with.
  std::string root_text() const { return native_path_bytes(root_.path()); }
  std::string clip_text() const {
    return root_text() + kSeparator + "Vídeos do João" + kSeparator + "Ação 1.mp4";
  }
  std::string dest_text() const {
    return root_text() + kSeparator + "Exportações" + kSeparator + "Férias";
  }
  std::string previews_text() const { return root_text() + kSeparator + "Prévias"; }

  // Every run of the stand-in so far, each its argument list.
  std::vector<ToolRun> runs() const {
    std::vector<ToolRun> all(1);
    for (std::string& line : testing::lines_of_file(log_)) {
      if (line.empty()) {
        all.emplace_back();
      } else {
        all.back().push_back(std::move(line));
      }
    }
    all.pop_back();  // the one opened by the last blank line
    return all;
  }

  // The one record of a scan of the folder, as the page receives it.
  json scanned_record() {
    Answer answer = testing::call_command("scan_folder", {{"path", folder_text()}}, state_);
    EXPECT_TRUE(answer.ok) << answer.json;
    json records = json::parse(answer.json);
    EXPECT_TRUE(records.is_array() && records.size() == 1) << answer.json;
    return records.is_array() && !records.empty() ? records[0] : json::object();
  }

  std::string folder_text() const { return root_text() + kSeparator + "Vídeos do João"; }

  testing::TempDir root_;
  const fs::path folder_ = root_.path() / path_from_utf8("Vídeos do João");
  const fs::path clip_ = folder_ / path_from_utf8("Ação 1.mp4");
  const fs::path previews_ = root_.path() / path_from_utf8("Prévias");
  const fs::path dest_ = root_.path() / path_from_utf8("Exportações") / path_from_utf8("Férias");
  const fs::path log_ = root_ / "runs.log";
  const std::string stand_in_ = VIDORA_MEDIA_TOOL_STAND_IN;
  AppState state_{std::make_shared<MediaRegistry>(), kPort,
                  MediaTools{.ffmpeg = stand_in_, .ffprobe = stand_in_}, previews_};
};

TEST_F(NonAsciiPaths, TheScanNamesTheFileInUtf8AndProbesItsExactPath) {
  json record = scanned_record();
  EXPECT_EQ(record["path"], clip_text());
  EXPECT_EQ(record["fileName"], "Ação 1.mp4");
  EXPECT_EQ(record["sizeBytes"], 13);
  // The stand-in's report, so its answer came through.
  EXPECT_EQ(record["width"], 160);
  EXPECT_EQ(record["height"], 90);
  EXPECT_EQ(record["durationSec"], 2.0);

  EXPECT_EQ(runs(), (std::vector<ToolRun>{{"-v", "quiet", "-print_format", "json", "-show_format",
                                           "-show_streams", clip_text()}}));
  // The stream server serves the file under the record's id.
  EXPECT_EQ(state_.media_registry->lookup("v0001").value_or(fs::path()), clip_);
}

TEST_F(NonAsciiPaths, ThePreviewCopyIsMadeFromTheExactSourceIntoItsFolder) {
  ASSERT_EQ(scanned_record()["id"], "v0001");
  Answer answer = testing::call_command("prepare_preview_proxy", {{"id", "v0001"}}, state_);
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(json::parse(answer.json), "http://127.0.0.1:4321/video/v0001_proxy");

  Expected<fs::path> copy = state_.media_registry->lookup("v0001_proxy");
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(native_path_bytes(copy->parent_path()), previews_text());
  EXPECT_EQ(testing::read_file(*copy), testing::stand_in_video());

  std::vector<ToolRun> all = runs();
  ASSERT_EQ(all.size(), 2u);  // the scan's probe, then the copy
  EXPECT_EQ(value_after(all[1], "-i"), clip_text());
  // Written beside the copy under a private name, then moved into place.
  EXPECT_EQ(native_path_bytes(path_from_utf8(all[1].back()).parent_path()), previews_text());
  EXPECT_NE(path_from_utf8(all[1].back()), *copy);
}

TEST_F(NonAsciiPaths, TheExportWritesIntoADestinationNamedInUtf8) {
  json request = {{"destDir", dest_text()}, {"presetId", "natural_nitido"},
                  {"intensity", 1},         {"sharpness", "off"},
                  {"sizeMode", "medium"},   {"videos", json::array({scanned_record()})}};
  // The batch outlives the call and reports to this handle, so it is the
  // test's own and not the one-call handle of call_command.
  testing::RecordingApp app;
  std::optional<Answer> answer;
  Call call{"start_batch_export", {{"req", request}}, [&](Answer a) { answer = std::move(a); }};
  ASSERT_TRUE(invoke_handler(std::move(call), app, state_));
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->ok) << answer->json;

  std::vector<testing::RecordedEvent> events = app.wait_for_done();
  ASSERT_FALSE(events.empty());
  ASSERT_EQ(events.back().name, "batch-done");
  const json& summary = events.back().payload;
  EXPECT_EQ(summary["exportedCount"], 1) << summary.dump();
  EXPECT_EQ(summary["failedCount"], 0);
  EXPECT_EQ(summary["errors"], json::array());
  EXPECT_EQ(summary["destDir"], dest_text());

  const fs::path output = dest_ / "vidora000001.mp4";
  EXPECT_EQ(native_path_bytes(output), dest_text() + kSeparator + "vidora000001.mp4");
  EXPECT_EQ(testing::read_file(output), testing::stand_in_video());

  // The stand-in fails every hardware probe, so the one encode is x264's.
  std::vector<ToolRun> encodes;
  for (const ToolRun& run : runs()) {
    if (value_after(run, "-progress") == "pipe:1") encodes.push_back(run);
  }
  ASSERT_EQ(encodes.size(), 1u);
  EXPECT_EQ(value_after(encodes[0], "-i"), clip_text());
  EXPECT_EQ(value_after(encodes[0], "-c:v"), "libx264");
  EXPECT_EQ(native_path_bytes(path_from_utf8(encodes[0].back()).parent_path()), dest_text());
}

}  // namespace
}  // namespace vidora
