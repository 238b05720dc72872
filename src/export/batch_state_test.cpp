/*
 * Unit tests for the batch progress state: each builds a BatchState with make_batch_state, sets
 * its fields by hand, and checks what build_export_progress derives from it: names, percentages,
 * counts and the speed label. They also check how emit_batch_progress_at throttles events sent to
 * a RecordingApp, and the exact JSON text of the progress and summary serializers. Every test
 * builds its own state and app, so no test depends on another's order. Payloads are compared as
 * parsed JSON where key order is not under test, and as exact strings where the format itself is.
 */
#include "export/batch_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "recording_app.h"

namespace vidora {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

using testing::RecordingApp;
using Json = nlohmann::json;

// Builds a busy worker slot from its input file name and output name, in that field order.
WorkerSlot slot(const std::string& name, const std::string& output) { return {name, output}; }

// The first argument gives one progress entry per video and the second gives one speed and one
// empty slot per worker, all starting at zero.
TEST(BatchStateTest, StartValues) {
  const Clock::time_point before = Clock::now();
  BatchState state = make_batch_state(3, 2);
  const Clock::time_point after = Clock::now();
  EXPECT_EQ(state.progress, (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(state.speeds, (std::vector<double>{0, 0}));
  ASSERT_EQ(state.slots.size(), 2U);
  EXPECT_FALSE(state.slots[0] || state.slots[1]);
  EXPECT_TRUE(state.errors.empty());
  // Bracketed by the two clock reads, last_emit is expected to sit one second before creation, so
  // the first unforced emission already falls outside the throttle window.
  EXPECT_GE(state.last_emit, before - std::chrono::seconds(1));
  EXPECT_LE(state.last_emit, after - std::chrono::seconds(1));
  // A sum of unsigned counters is zero only when each one is, so one assertion covers them all.
  EXPECT_EQ(state.exported_count + state.failed_count + state.slow_applied_count +
                state.slow_already_count + state.slow_low_fps_count + state.input_bytes +
                state.output_bytes,
            0U);
}

TEST(BatchStateTest, ThrottlesUnforcedEmissions) {
  RecordingApp app;
  BatchState state = make_batch_state(1, 1);
  // One second after the initial stamp is about the creation time, so every step lies after the
  // starting last_emit; explicit times let the throttle be tested without sleeping.
  const Clock::time_point t0 = state.last_emit + std::chrono::seconds(1);
  struct Step {
    milliseconds at;
    bool force;
    bool emits;
  };
  // The rows imply a 120 ms window counted from the last emission that went out, forced or not:
  // 119 ms after the forced one at 0 is dropped and 120 passes; 200 is only 70 ms after the forced
  // one at 130, while 250 is 120 ms after it.
  const std::vector<Step> steps = {
      {milliseconds(0), true, true},                                        // forced: always
      {milliseconds(50), false, false},                                     // 50 ms later: dropped
      {milliseconds(119), false, false}, {milliseconds(120), false, true},  // the window has passed
      {milliseconds(130), true, true},    // forced inside the window
      {milliseconds(200), false, false},  // 70 ms after the forced one
      {milliseconds(250), false, true},
  };
  std::size_t expected_events = 0;
  for (const Step& step : steps) {
    emit_batch_progress_at(state, app, 1, "enc", "stage", step.force, t0 + step.at);
    if (step.emits) {
      ++expected_events;
      // A sent emission stamps last_emit with its own time, which starts the next window.
      EXPECT_EQ(state.last_emit, t0 + step.at);
    }
    // Checked after every step, so an emission that should have been dropped fails at that step.
    EXPECT_EQ(app.events().size(), expected_events) << "at " << step.at.count() << " ms";
  }
}

// This test uses the real clock: just after make_batch_state, the stale last_emit lets an unforced
// emission through.
TEST(BatchStateTest, FirstUnforcedEmissionOfABatchPasses) {
  RecordingApp app;
  BatchState state = make_batch_state(2, 1);
  emit_batch_progress(state, app, 2, "enc", "stage", false);
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].name, "batch-progress");
  // The payload must equal what build and serialize give for the same state, so the emitter adds
  // nothing of its own.
  EXPECT_EQ(
      events[0].payload,
      Json::parse(serialize_export_progress(build_export_progress(state, 2, "enc", "stage"))));
}

// One case of the file-name test: the slots to install, the expected current and output names, and
// the busy worker count.
struct NamesCase {
  std::string name;
  std::vector<std::optional<WorkerSlot>> slots;
  std::string current;
  std::string output;
  std::uint64_t active;
};

// The expected strings show the rule: the lowest-numbered busy slot names the file, other busy
// slots are counted as "(+n em paralelo)" and "(+n)", and with none busy the names are
// "Finalizando..." and an em dash.
TEST(BatchStateTest, FileNamesOfTheJobsInHand) {
  const std::vector<NamesCase> cases = {
      {"no worker busy", {std::nullopt, std::nullopt}, "Finalizando...", "\u2014", 0},
      {"one", {std::nullopt, slot("a.mp4", "vidora1.mp4")}, "a.mp4", "vidora1.mp4", 1},
      {"two",
       {slot("a.mp4", "vidora1.mp4"), slot("b.mp4", "vidora2.mp4")},
       "a.mp4 (+1 em paralelo)",
       "vidora1.mp4 (+1)",
       2},
      {"three, lowest-numbered first",
       {std::nullopt, slot("b.mp4", "vidora2.mp4"), slot("c.mp4", "vidora3.mp4"),
        slot("d.mp4", "vidora4.mp4")},
       "b.mp4 (+2 em paralelo)",
       "vidora2.mp4 (+2)",
       3},
  };
  for (const NamesCase& c : cases) {
    // The slots made here are replaced wholesale on the next line, so their initial emptiness does
    // not matter.
    BatchState state = make_batch_state(4, c.slots.size());
    state.slots = c.slots;
    ExportProgress progress = build_export_progress(state, 4, "enc", "stage");
    EXPECT_EQ(progress.current_file_name, c.current) << c.name;
    EXPECT_EQ(progress.output_file_name, c.output) << c.name;
    EXPECT_EQ(progress.active_workers, c.active) << c.name;
  }
}

struct PercentCase {
  std::string name;
  std::vector<float> progress;
  bool busy;
  std::uint64_t total;
  float file_percent;
  float overall_percent;
};

// In the first case, 0 and 100 are skipped, so the running mean is (50+25)/2 = 37.5, and overall
// is 175/4 = 43.75. A file percentage is capped at 99.5, so 99.8 shows as 99.5. Overall is capped
// at 99.9, so {100,100} over a total of 1 gives 99.9, not 200. A total of 0 gives 0 rather than a
// division.
TEST(BatchStateTest, Percentages) {
  const std::vector<PercentCase> cases = {
      // Jobs just started (0) or ended (100) do not count in the file mean.
      {"mean of running jobs", {0, 100, 50, 25}, true, 4, 37.5F, 43.75F},
      {"nothing running yet", {0, 0}, true, 2, 0, 0},
      {"file percentage capped", {99.8F, 100}, true, 2, 99.5F, 99.9F},
      {"no worker busy", {100, 100, 40}, false, 3, 99.5F, 80},
      {"all finished", {100, 100}, false, 2, 99.5F, 99.9F},
      {"empty batch", {}, false, 0, 99.5F, 0},
      {"overall capped", {100, 100}, false, 1, 99.5F, 99.9F},
  };
  for (const PercentCase& c : cases) {
    // A single slot; filling it decides whether file_percent is the running mean or the finished
    // 99.5.
    BatchState state = make_batch_state(c.progress.size(), 1);
    state.progress = c.progress;
    if (c.busy) state.slots[0] = slot("a.mp4", "vidora1.mp4");
    ExportProgress progress = build_export_progress(state, c.total, "enc", "stage");
    EXPECT_FLOAT_EQ(progress.file_percent, c.file_percent) << c.name;
    EXPECT_FLOAT_EQ(progress.overall_percent, c.overall_percent) << c.name;
  }
}

// The expected index fits exported plus failed capped at the total: 3+2 = 5 shows as 4, and 3+0 as
// 3.
TEST(BatchStateTest, CountsAreCopiedAndTheIndexIsCapped) {
  BatchState state = make_batch_state(4, 1);
  state.exported_count = 3;
  state.failed_count = 2;
  state.input_bytes = 1000;
  state.output_bytes = 400;
  ExportProgress progress = build_export_progress(state, 4, "CPU otimizada (x264)", "Lote");
  EXPECT_EQ(progress.current_index, 4U);
  EXPECT_EQ(progress.total_files, 4U);
  EXPECT_EQ(progress.input_bytes_done, 1000U);
  EXPECT_EQ(progress.output_bytes_done, 400U);
  EXPECT_EQ(progress.encoder_label, "CPU otimizada (x264)");
  EXPECT_EQ(progress.stage, "Lote");
  state.failed_count = 0;
  EXPECT_EQ(build_export_progress(state, 4, "", "").current_index, 3U);
}

TEST(BatchStateTest, SpeedLabel) {
  const std::vector<std::pair<std::vector<double>, std::string>> cases = {
      {{0.0, 0.0}, "Acelerando GPU..."},
      {{0.04}, "Acelerando GPU..."},
      {{0.05}, "Acelerando GPU..."},
      {{0.06}, "0.1x"},
      {{1.2, 2.3}, "3.5x"},
      {{3.46}, "3.5x"},
      {{10.0}, "10.0x"},
  };
  for (const auto& [speeds, label] : cases) {
    // One speed entry per worker, sized from the case so that slots and speeds agree.
    BatchState state = make_batch_state(1, speeds.size());
    state.speeds = speeds;
    EXPECT_EQ(build_export_progress(state, 1, "", "").speed_label, label) << label;
  }
}

// Exact text: camelCase keys in field order, the quotes in a name escaped, the em dash kept as raw
// UTF-8, and floats in short form such as 37.5 and 0.1.
TEST(BatchStateTest, ProgressJson) {
  ExportProgress progress{2,      5,     "a \"b\".mp4", "\u2014", 37.5F,  0.1F,
                          "3.5x", "GPU", 1024,          512,      "Lote", 3};
  EXPECT_EQ(serialize_export_progress(progress),
            "{\"currentIndex\":2,\"totalFiles\":5,\"currentFileName\":\"a \\\"b\\\".mp4\","
            "\"outputFileName\":\"\u2014\",\"filePercent\":37.5,\"overallPercent\":0.1,"
            "\"speedLabel\":\"3.5x\",\"encoderLabel\":\"GPU\",\"inputBytesDone\":1024,"
            "\"outputBytesDone\":512,\"stage\":\"Lote\",\"activeWorkers\":3}");
}

// A whole double keeps its ".0", the folder's backslash is doubled, and the accented error text
// stays raw UTF-8.
TEST(BatchStateTest, SummaryJson) {
  ExportSummary summary;
  summary.exported_count = 2;
  summary.failed_count = 1;
  summary.cancelled = true;
  summary.elapsed_sec = 12.0;
  summary.total_input_bytes = 300;
  summary.total_output_bytes = 100;
  summary.dest_dir = "C:\\out";
  summary.encoder_label = "CPU otimizada (x264)";
  summary.errors = {"b.mp4: erro durante a codificação", "c.mp4: cancelled"};
  summary.slow_enabled = true;
  summary.slow_applied_count = 1;
  summary.slow_already_count = 0;
  summary.slow_low_fps_count = 1;
  EXPECT_EQ(serialize_export_summary(summary),
            "{\"exportedCount\":2,\"failedCount\":1,\"cancelled\":true,\"elapsedSec\":12.0,"
            "\"totalInputBytes\":300,\"totalOutputBytes\":100,\"destDir\":\"C:\\\\out\","
            "\"encoderLabel\":\"CPU otimizada (x264)\",\"errors\":[\"b.mp4: erro durante a "
            "codificação\",\"c.mp4: cancelled\"],\"slowEnabled\":true,\"slowAppliedCount\":1,"
            "\"slowAlreadyCount\":0,\"slowLowFpsCount\":1}");

  // An empty error list must still appear as an array, and the elapsed time must round-trip with
  // full double precision.
  summary.errors.clear();
  summary.elapsed_sec = 0.123456789;
  const auto parsed = Json::parse(serialize_export_summary(summary));
  EXPECT_EQ(parsed["errors"], Json::array());
  EXPECT_EQ(parsed["elapsedSec"].get<double>(), 0.123456789);
}

// The factory's callback sends what an unforced emission with its labels would send, read from the
// state at call time.
TEST(BatchStateTest, ProgressCallbackEmitsUnforced) {
  RecordingApp app;
  BatchState state = make_batch_state(2, 1);
  state.slots[0] = slot("a.mp4", "vidora1.mp4");
  state.progress[0] = 42;
  std::function<void(BatchState&)> callback =
      make_export_progress_callback(app, 2, "CPU otimizada (x264)", "Lote 1");
  callback(state);
  ASSERT_EQ(app.events().size(), 1U);
  EXPECT_EQ(app.events()[0].payload, Json::parse(serialize_export_progress(build_export_progress(
                                         state, 2, "CPU otimizada (x264)", "Lote 1"))));

  // Inside the throttle window (an emission stamped in the future) the
  // callback sends nothing: it never forces.
  state.last_emit = Clock::now() + std::chrono::hours(1);
  const Clock::time_point stamped = state.last_emit;
  // The ExportProgressCallback type is called directly here with other labels; since the call is
  // dropped, those labels never reach the app.
  ExportProgressCallback(app, 2, "x", "y")(state);
  EXPECT_EQ(app.events().size(), 1U);
  EXPECT_EQ(state.last_emit, stamped);
}

}  // namespace
}  // namespace vidora
