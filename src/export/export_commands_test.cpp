#include "export/export_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "bridge/dispatcher.h"
#include "export/running_batches.h"
#include "platform/system_info.h"
#include "recording_app.h"
#include "test_lines.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RecordedEvent;
using testing::RecordingApp;
using testing::TempDir;

// Builds a 12-frame 160x90 clip at 30 fps with libx264, hence the 0.4 s duration, and a record
// whose input and output sizes match it.
VideoItem tiny_clip() {
  fs::path path = testing::test_clip(
      "commands_160x90.mp4", {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30", "-frames:v",
                              "12", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  VideoItem video;
  video.id = "v0001";
  video.path = path.string();
  video.file_name = "commands_160x90.mp4";
  video.width = video.out_width = 160;
  video.height = video.out_height = 90;
  video.duration_sec = 0.4;
  video.fps = 30;
  return video;
}

bool no_installation() { return false; }

// Blocks until the batch's done event; when no events came, it gives a null JSON instead of
// reading past an empty list.
json summary_of(RecordingApp& app) {
  std::vector<RecordedEvent> events = app.wait_for_done();
  return events.empty() ? json() : events.back().payload;
}

class ExportCommandsTest : public ::testing::Test {
 protected:
  ExportRequest request_for(std::size_t videos) {
    ExportRequest request;
    request.dest_dir = (dest_.path() / "out").string();
    request.preset_id = "natural_nitido";
    request.intensity = 1;
    // An empty list needs no clip, so that its refusal is tested where
    // ffmpeg cannot make one.
    if (videos > 0) request.videos.assign(videos, tiny_clip());
    return request;
  }

  // A copy of the flag now in the slot, taken under its lock.
  CancelFlag slot() { return *state_.batch_cancel.lock(); }

  // The exception leaves the scope while the guard is held, which leaves the slot's lock poisoned
  // for the test that needs start to skip the slot.
  void poison_slot() {
    try {
      auto held = state_.batch_cancel.lock();
      throw std::runtime_error("a holder that failed");
    } catch (const std::runtime_error&) {
    }
  }

  TempDir dest_;
  AppState state_{std::make_shared<MediaRegistry>(), 1, locate_media_tools(), temp_directory()};
};

// A flag placed in the slot beforehand stands for a running batch; the refusal must neither swap
// it nor raise it.
TEST_F(ExportCommandsTest, AnEmptyListIsRefusedAndTouchesNothing) {
  RecordingApp app;
  auto running = std::make_shared<CancelSignal>();
  *state_.batch_cancel.lock() = running;

  auto started = start_batch_export(request_for(0), app, state_, no_installation);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Nenhum vídeo na fila para exportar.");
  EXPECT_EQ(slot(), running);
  EXPECT_FALSE(running->raised());
  EXPECT_TRUE(app.events().empty());
}

TEST_F(ExportCommandsTest, AnInstallationUnderWayRefusesTheBatchAndTouchesNothing) {
  RecordingApp app;
  auto earlier = std::make_shared<CancelSignal>();
  *state_.batch_cancel.lock() = earlier;
  // Never read: the refusal comes before anything of the videos is looked at.
  ExportRequest request = request_for(0);
  request.videos.resize(2);
  bool counted_when_asked = false;

  // Sampling export_running inside the callback sees the count at the moment `installing` is
  // asked; after the refusal it must be back to false.
  auto started = start_batch_export(request, app, state_, [&] {
    // An installer that takes its flag now must find this batch counted.
    counted_when_asked = export_running();
    return true;
  });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Aguarde: uma atualização do Vidora está sendo instalada.");
  EXPECT_TRUE(counted_when_asked);
  EXPECT_FALSE(export_running());
  EXPECT_EQ(slot(), earlier);
  EXPECT_FALSE(earlier->raised());
  EXPECT_TRUE(app.events().empty());
  // No output folder was made either.
  EXPECT_FALSE(fs::exists(dest_.path() / "out"));
}

// Cancel raises the flag but keeps it, so a later cancel reaches the same flag.
TEST_F(ExportCommandsTest, CancelRaisesTheLastFlagAndKeepsIt) {
  cancel_batch_export(state_);  // before any batch: nothing to do
  EXPECT_EQ(slot(), nullptr);

  auto flag = std::make_shared<CancelSignal>();
  *state_.batch_cancel.lock() = flag;
  cancel_batch_export(state_);
  EXPECT_TRUE(flag->raised());
  EXPECT_EQ(slot(), flag);
}

// The finished batch leaves its own flag in the slot, never raised.
TEST_F(ExportCommandsTest, ABatchRunsOnItsOwnThreadWithAFreshFlag) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  RecordingApp app;
  ASSERT_TRUE(start_batch_export(request_for(2), app, state_, no_installation));
  CancelFlag flag = slot();
  ASSERT_NE(flag, nullptr);

  json summary = summary_of(app);
  EXPECT_EQ(summary["exportedCount"], 2);
  EXPECT_EQ(summary["cancelled"], false);
  EXPECT_FALSE(flag->raised());
  EXPECT_EQ(slot(), flag);
}

TEST_F(ExportCommandsTest, ASecondStartCancelsTheFirstAndWritesBesideIt) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  RecordingApp first_app;
  RecordingApp second_app;
  // Both batches write into the same folder and count from the same number.
  ExportRequest second_request = request_for(3);
  std::atomic<bool> second_started{false};
  // The first batch's progress starts the second once a worker is busy, so the second start lands
  // mid-encode; exchange makes it happen once though events keep coming.
  first_app.on_event = [&](const RecordedEvent& event) {
    if (event.name == "batch-progress" && event.payload["activeWorkers"] != 0 &&
        !second_started.exchange(true)) {
      EXPECT_TRUE(start_batch_export(second_request, second_app, state_, no_installation));
    }
  };
  ASSERT_TRUE(start_batch_export(request_for(3), first_app, state_, no_installation));
  CancelFlag first_flag = slot();

  json first = summary_of(first_app);
  json second = summary_of(second_app);
  EXPECT_TRUE(first_flag->raised());
  EXPECT_EQ(first["cancelled"], true);
  // Cancelled once a worker was busy, the first batch finishes none of its three files, while the
  // second finishes all three.
  EXPECT_EQ(first["exportedCount"], 0);
  EXPECT_EQ(second["cancelled"], false);
  EXPECT_EQ(second["exportedCount"], 3);

  // The slot now holds the second batch's flag, and a cancel reaches only it.
  CancelFlag second_flag = slot();
  EXPECT_NE(second_flag, first_flag);
  EXPECT_FALSE(second_flag->raised());
  cancel_batch_export(state_);
  EXPECT_TRUE(second_flag->raised());

  // Whatever numbers the claims settled on, three files and nothing else.
  std::size_t files = 0;
  // No dot-prefixed leftovers and exactly three names, so the two batches neither clashed nor left
  // partial files.
  for (const auto& entry : fs::directory_iterator(dest_.path() / "out")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 3u);
}

TEST_F(ExportCommandsTest, TheBatchRunsTheStatesFfmpeg) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // A stand-in that notes the encoder of every run and fails it: the
  // hardware probe finds nothing, and the one software encode fails.
  TempDir tools;
  fs::path log = tools / "runs";
  std::string ffmpeg = testing::write_script(tools / "ffmpeg",
                                             "prev=''\n"
                                             "for a; do [ \"$prev\" = -c:v ] && echo \"$a\" >> '" +
                                                 log.string() +
                                                 "'; prev=$a; done\n"
                                                 "exit 1\n")
                           .string();
  AppState state(std::make_shared<MediaRegistry>(), 1, MediaTools{.ffmpeg = ffmpeg},
                 temp_directory());
  RecordingApp app;
  ASSERT_TRUE(start_batch_export(request_for(1), app, state, no_installation));
  json summary = summary_of(app);
  EXPECT_EQ(summary["failedCount"], 1);
  // Three probe runs in probe order, then the one x264 encode, which fails and is counted.
  EXPECT_EQ(testing::lines_of_file(log),
            (std::vector<std::string>{"h264_nvenc", "h264_amf", "h264_qsv", "libx264"}));
}

// With the slot's lock poisoned, the batch still runs, but the slot stays empty, so cancel has
// nothing to raise.
TEST_F(ExportCommandsTest, APoisonedSlotStillStartsTheBatch) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  poison_slot();
  RecordingApp app;
  ASSERT_TRUE(start_batch_export(request_for(1), app, state_, no_installation));
  EXPECT_EQ(summary_of(app)["exportedCount"], 1);
  EXPECT_EQ(slot(), nullptr);
  cancel_batch_export(state_);  // does nothing, and does not fail
}

struct Answered {
  std::optional<Answer> answer;
};

// Sends a command through the bridge and returns the answer given to its callback, or a default
// Answer if none came; only an answer given before invoke_handler returns is seen.
Answer call(const std::string& command, json args, AppHandle& app, AppState& state) {
  Answered answered;
  Call request{command, std::move(args), [&](Answer answer) { answered.answer = answer; }};
  EXPECT_TRUE(invoke_handler(std::move(request), app, state));
  return answered.answer.value_or(Answer{});
}

// Argument errors name the key and the command. An empty list passes decoding and gets the
// command's own refusal as a JSON string, and cancel answers the JSON null.
TEST_F(ExportCommandsTest, TheBridgeReadsTheRequestOrRefusesTheCall) {
  RecordingApp app;
  Answer missing = call("start_batch_export", json::object(), app, state_);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, json("invalid args `req` for command `start_batch_export`: command "
                               "start_batch_export missing required key req")
                              .dump());

  Answer unreadable = call("start_batch_export", json{{"req", 5}}, app, state_);
  EXPECT_FALSE(unreadable.ok);
  EXPECT_EQ(unreadable.json, json("invalid args `req` for command `start_batch_export`: invalid "
                                  "type: integer `5`, expected struct ExportRequest")
                                 .dump());

  Answer empty = call("start_batch_export",
                      json{{"req",
                            {{"destDir", "/x"},
                             {"presetId", "auto"},
                             {"intensity", 1},
                             {"sharpness", "off"},
                             {"videos", json::array()}}}},
                      app, state_);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.json, json("Nenhum vídeo na fila para exportar.").dump());
  // The refused start left the slot empty.
  EXPECT_EQ(slot(), nullptr);

  Answer cancelled = call("cancel_batch_export", json::object(), app, state_);
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.json, "null");
}

// The request in its positional array form, holding one video written by serialize_video_item.
TEST_F(ExportCommandsTest, TheBridgeStartsABatchFromTheArrayForm) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  RecordingApp app;
  JsonWriter writer;
  serialize_video_item(tiny_clip(), writer);
  json req = json::array({(dest_.path() / "out").string(), "auto", 0.5, "soft", "light", false,
                          json::array({json::parse(writer.take())})});
  Answer started = call("start_batch_export", json{{"req", req}}, app, state_);
  ASSERT_TRUE(started.ok) << started.json;
  EXPECT_EQ(started.json, "null");
  EXPECT_EQ(summary_of(app)["exportedCount"], 1);
}

}  // namespace
}  // namespace vidora
