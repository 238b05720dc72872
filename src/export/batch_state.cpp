/*
 * Keeps the shared progress of one batch export and turns it into the events the front end
 * receives. make_batch_state sizes per-job vectors and per-worker vectors. Workers update these
 * under the batch mutex. build_export_progress reads a snapshot and derives names, percentages and
 * the speed label from it. emit_batch_progress_at throttles unforced sends against last_emit,
 * serializes with JsonWriter and hands the text to the event sink. ExportProgressCallback binds
 * the sink, total and fixed texts, so an encode run needs only the state to report.
 */
#include "export/batch_state.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace vidora {

BatchState make_batch_state(std::size_t videos, std::size_t workers) {
  BatchState state;
  // progress is indexed by job and has one entry per video. speeds and slots are indexed by
  // worker, so each worker must write only its own index.
  state.progress.assign(videos, 0.0F);
  state.speeds.assign(workers, 0.0);
  state.slots.assign(workers, std::nullopt);
  // Sets last_emit one second in the past. Since 1 s exceeds the 120 ms throttle, the first
  // unforced emission is sent.
  state.last_emit = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  return state;
}

void serialize_export_progress(const ExportProgress& p, JsonWriter& w) {
  w.begin_object();
  w.key("currentIndex").u64(p.current_index);
  w.key("totalFiles").u64(p.total_files);
  w.key("currentFileName").string(p.current_file_name);
  w.key("outputFileName").string(p.output_file_name);
  w.key("filePercent").f32(p.file_percent);
  w.key("overallPercent").f32(p.overall_percent);
  w.key("speedLabel").string(p.speed_label);
  w.key("encoderLabel").string(p.encoder_label);
  w.key("inputBytesDone").u64(p.input_bytes_done);
  w.key("outputBytesDone").u64(p.output_bytes_done);
  w.key("stage").string(p.stage);
  w.key("activeWorkers").u64(p.active_workers);
  w.end_object();
}

std::string serialize_export_progress(const ExportProgress& progress) {
  JsonWriter writer;
  serialize_export_progress(progress, writer);
  return writer.take();
}

void serialize_summary_errors_field(const std::vector<std::string>& errors, JsonWriter& w) {
  // Writes only the key and the array, so the caller must already be inside an object. The summary
  // places it between encoderLabel and slowEnabled.
  w.key("errors").begin_array();
  for (const std::string& error : errors) w.string(error);
  w.end_array();
}

void serialize_export_summary(const ExportSummary& s, JsonWriter& w) {
  w.begin_object();
  w.key("exportedCount").u64(s.exported_count);
  w.key("failedCount").u64(s.failed_count);
  w.key("cancelled").boolean(s.cancelled);
  w.key("elapsedSec").f64(s.elapsed_sec);
  w.key("totalInputBytes").u64(s.total_input_bytes);
  w.key("totalOutputBytes").u64(s.total_output_bytes);
  w.key("destDir").string(s.dest_dir);
  w.key("encoderLabel").string(s.encoder_label);
  serialize_summary_errors_field(s.errors, w);
  w.key("slowEnabled").boolean(s.slow_enabled);
  w.key("slowAppliedCount").u64(s.slow_applied_count);
  w.key("slowAlreadyCount").u64(s.slow_already_count);
  w.key("slowLowFpsCount").u64(s.slow_low_fps_count);
  w.end_object();
}

std::string serialize_export_summary(const ExportSummary& summary) {
  JsonWriter writer;
  serialize_export_summary(summary, writer);
  return writer.take();
}

std::string speed_label(double speed_sum) {
  // Speeds of 1.2 and 0.9 sum to 2.1 and give "2.1x". A sum of 0.05 or less, including the
  // all-idle sum of 0, gives the warming-up text.
  if (speed_sum > 0.05) return fmt::format("{:.1f}x", speed_sum);
  return "Acelerando GPU...";
}

namespace {

// The mean of the jobs in progress (strictly between 0 and 100), over all
// jobs: a job that has just started or has ended says nothing about the
// files being encoded.
float running_mean(const std::vector<float>& progress) {
  float sum = 0.0F;
  std::size_t count = 0;
  for (float percent : progress) {
    // For progress {0, 40, 60, 100}, only 40 and 60 count, so the mean is 50.
    if (percent > 0.0F && percent < 100.0F) {
      sum += percent;
      ++count;
    }
  }
  // With no job in progress, the result is 0 rather than a division by zero.
  return count == 0 ? 0.0F : sum / static_cast<float>(count);
}

}  // namespace

ExportProgress build_export_progress(const BatchState& state, std::uint64_t total,
                                     const std::string& encoder_label, const std::string& stage) {
  // Finished jobs add 100 each, so this sum measures completed work plus partial work.
  float progress_sum = 0.0F;
  for (float percent : state.progress) progress_sum += percent;

  // The pointers stay valid for the whole call because state is const and the caller holds its
  // mutex.
  std::vector<const WorkerSlot*> busy;
  for (const auto& slot : state.slots) {
    if (slot) busy.push_back(&*slot);
  }

  ExportProgress p;
  float file_percent = 100.0F;
  // With three busy workers, the name reads "<first> (+2 em paralelo)". With none, the file shows
  // "Finalizando..." and the output shows an em dash.
  if (busy.size() == 1) {
    p.current_file_name = busy.front()->display_name;
    p.output_file_name = busy.front()->output_name;
  } else if (busy.size() > 1) {
    p.current_file_name =
        fmt::format("{} (+{} em paralelo)", busy.front()->display_name, busy.size() - 1);
    p.output_file_name = fmt::format("{} (+{})", busy.front()->output_name, busy.size() - 1);
  } else {
    p.current_file_name = "Finalizando...";
    p.output_file_name = "\u2014";
  }
  // With no busy worker, file_percent stays at 100 before the clamp, which caps it at 99.5.
  if (!busy.empty()) file_percent = running_mean(state.progress);
  p.file_percent = std::clamp(file_percent, 0.0F, 99.5F);

  if (total > 0) {
    // For total 4 and progress {100, 50, 0, 0}: 150 / 4 = 37.5. A total of 0 leaves
    // overall_percent at 0 and skips the division.
    p.overall_percent = std::clamp(progress_sum / static_cast<float>(total), 0.0F, 99.9F);
  }

  double speed_sum = 0.0;
  for (double speed : state.speeds) speed_sum += speed;
  p.speed_label = speed_label(speed_sum);

  // Counts ended jobs, both exported and failed; min keeps the index from exceeding total.
  p.current_index = std::min(state.exported_count + state.failed_count, total);
  p.total_files = total;
  p.encoder_label = encoder_label;
  p.input_bytes_done = state.input_bytes;
  p.output_bytes_done = state.output_bytes;
  p.stage = stage;
  p.active_workers = busy.size();
  return p;
}

void emit_batch_progress(BatchState& state, EventSink& app, std::uint64_t total,
                         const std::string& encoder_label, const std::string& stage, bool force) {
  emit_batch_progress_at(state, app, total, encoder_label, stage, force,
                         std::chrono::steady_clock::now());
}

void emit_batch_progress_at(BatchState& state, EventSink& app, std::uint64_t total,
                            const std::string& encoder_label, const std::string& stage, bool force,
                            std::chrono::steady_clock::time_point now) {
  // The comparison is strict. With last_emit at t, an unforced call at t+100 ms is dropped and one
  // at t+120 ms is sent.
  if (!force && now - state.last_emit < kProgressThrottle) return;
  // last_emit advances before sending, so a failed emit still starts a new throttle window.
  state.last_emit = now;
  ExportProgress progress = build_export_progress(state, total, encoder_label, stage);
  // A lost event is not retried: the next one carries the newer state.
  (void)app.emit("batch-progress", serialize_export_progress(progress));
}

ExportProgressCallback::ExportProgressCallback(EventSink& app, std::uint64_t total,
                                               std::string encoder_label, std::string stage)
    : app_(&app),
      total_(total),
      encoder_label_(std::move(encoder_label)),
      stage_(std::move(stage)) {}

void ExportProgressCallback::operator()(BatchState& state) const {
  // Always unforced, so percentage reports within 120 ms of the last event are dropped. A caller
  // that needs an event sent must call emit_batch_progress with force set.
  emit_batch_progress(state, *app_, total_, encoder_label_, stage_, false);
}

std::function<void(BatchState&)> make_export_progress_callback(EventSink& app, std::uint64_t total,
                                                               std::string encoder_label,
                                                               std::string stage) {
  // The std::function holds its own copy of the callback with its label strings. The sink stays
  // borrowed, so it must outlive every copy.
  return ExportProgressCallback(app, total, std::move(encoder_label), std::move(stage));
}

}  // namespace vidora
