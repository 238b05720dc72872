/*
 * Drives the preset and analysis bridge commands through the command table, as the page calls
 * them, against a fresh application state and a recording app.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "bridge/dispatcher.h"
#include "filters/exposure.h"
#include "filters/preset.h"
#include "platform/system_info.h"
#include "recording_app.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

class FilterCommandsTest : public ::testing::Test {
 protected:
  FilterCommandsTest()
      : state_(std::make_shared<MediaRegistry>(), 1, locate_media_tools(), temp_directory()) {}

  // Finds the command by name, checks that it runs on the calling thread, and runs it with the
  // fixture's app and state; an unknown name fails the test and returns an empty Answer.
  Answer call(std::string_view name, const nlohmann::json& args) {
    for (const Command& command : command_table()) {
      if (command.name == name) {
        EXPECT_EQ(command.mode, RunMode::kCallingThread);
        return command.run(args, app_, state_);
      }
    }
    ADD_FAILURE() << name << " is not in the table";
    return {};
  }

  testing::RecordingApp app_;
  AppState state_;
};

TEST_F(FilterCommandsTest, GetPresetsIgnoresItsArguments) {
  JsonWriter writer;
  serialize_presets(get_presets(), writer);
  const std::string presets = writer.take();
  // Any arguments, even unknown keys or a null value, give the same serialized preset list.
  for (const nlohmann::json& args :
       {nlohmann::json::object(), nlohmann::json{{"id", 5}, {"x", nullptr}}}) {
    Answer answer = call("get_presets", args);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, presets);
  }
}

TEST_F(FilterCommandsTest, AnalyzeVideoTakesAStringId) {
  struct Case {
    nlohmann::json args;
    std::string expected_json;
  };
  // Each bad input gives ok false and a JSON string as the answer: an id of the wrong type, a
  // missing id, or an id with no scanned video.
  const std::vector<Case> cases = {
      {{{"id", 5}},
       R"("invalid args `id` for command `analyze_video`: invalid type: integer `5`, expected a string")"},
      {nlohmann::json::object(),
       R"("invalid args `id` for command `analyze_video`: command analyze_video missing required key id")"},
      {{{"id", "gone"}}, R"("Vídeo não encontrado.")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Answer answer = call("analyze_video", c.args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, c.expected_json);
  }
}

TEST_F(FilterCommandsTest, AnalyzeVideoAnswersTheResultObject) {
  VideoItem video;
  video.id = "v";
  video.path = "/no/such/file.mp4";  // ffmpeg measures nothing: the defaults
  (*state_.scanned_videos.lock())["v"] = video;
  JsonWriter writer;
  // Nothing can be measured from that path, so the expected answer is the analysis derived from
  // default means.
  serialize_analysis_result(derive_analysis(video, ExposureMeans{}), writer);
  Answer answer = call("analyze_video", {{"id", "v"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, writer.take());
}

}  // namespace
}  // namespace vidora
