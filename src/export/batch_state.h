// The shared state of one batch export, and the two events built from it.
//
// One `BatchState` exists per batch, behind one mutex (`SharedBatchState`),
// shared by the batch thread, its workers and their encode runs. Every
// function here that takes a `BatchState&` expects the caller to hold that
// mutex for the whole call; so the "batch-progress" events of one batch come
// out one at a time and share one 120 ms throttle window. The application
// handle is borrowed and must outlive the batch.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/guarded.h"
#include "core/json_writer.h"
#include "state/event_sink.h"

namespace vidora {

/// The job a worker has in hand.
struct WorkerSlot {
  std::string display_name;
  std::string output_name;
};

struct BatchState {
  /// File percentage of each job, by job index; 100 once it ended.
  std::vector<float> progress;
  /// Last encode speed factor of each worker, by worker index; 0 while idle.
  std::vector<double> speeds;
  /// The job in hand of each worker, by worker index.
  std::vector<std::optional<WorkerSlot>> slots;
  /// Per-video error texts in the order they happened.
  std::vector<std::string> errors;
  /// When the last "batch-progress" was emitted.
  std::chrono::steady_clock::time_point last_emit;
  std::uint64_t exported_count = 0;
  std::uint64_t failed_count = 0;
  std::uint64_t slow_applied_count = 0;
  std::uint64_t slow_already_count = 0;
  std::uint64_t slow_low_fps_count = 0;
  std::uint64_t input_bytes = 0;
  std::uint64_t output_bytes = 0;
};

/// Start values for `videos` jobs and `workers` workers: all zero or empty,
/// `last_emit` one second before now so the first unforced emission passes.
[[nodiscard]] BatchState make_batch_state(std::size_t videos, std::size_t workers);

using SharedBatchState = std::shared_ptr<Guarded<BatchState>>;

/// The payload of "batch-progress".
struct ExportProgress {
  std::uint64_t current_index = 0;
  std::uint64_t total_files = 0;
  std::string current_file_name;
  std::string output_file_name;
  float file_percent = 0;
  float overall_percent = 0;
  std::string speed_label;
  std::string encoder_label;
  std::uint64_t input_bytes_done = 0;
  std::uint64_t output_bytes_done = 0;
  std::string stage;
  std::uint64_t active_workers = 0;

  bool operator==(const ExportProgress&) const = default;
};

/// The payload of "batch-done".
struct ExportSummary {
  std::uint64_t exported_count = 0;
  std::uint64_t failed_count = 0;
  bool cancelled = false;
  double elapsed_sec = 0;
  std::uint64_t total_input_bytes = 0;
  std::uint64_t total_output_bytes = 0;
  std::string dest_dir;
  std::string encoder_label;
  std::vector<std::string> errors;
  bool slow_enabled = false;
  std::uint64_t slow_applied_count = 0;
  std::uint64_t slow_already_count = 0;
  std::uint64_t slow_low_fps_count = 0;

  bool operator==(const ExportSummary&) const = default;
};

/// The 12 keys of the progress payload in their fixed order.
void serialize_export_progress(const ExportProgress& progress, JsonWriter& writer);
[[nodiscard]] std::string serialize_export_progress(const ExportProgress& progress);

/// The "errors" member: the key and an array of strings.
void serialize_summary_errors_field(const std::vector<std::string>& errors, JsonWriter& writer);
/// The 13 keys of the summary payload in their fixed order.
void serialize_export_summary(const ExportSummary& summary, JsonWriter& writer);
[[nodiscard]] std::string serialize_export_summary(const ExportSummary& summary);

/// The speed label: the summed speed with one decimal and "x" when it is
/// above 0.05, else "Acelerando GPU...".
[[nodiscard]] std::string speed_label(double speed_sum);

/// The progress payload for the state as it stands (no throttling, no
/// change to the state).
[[nodiscard]] ExportProgress build_export_progress(const BatchState& state, std::uint64_t total,
                                                   const std::string& encoder_label,
                                                   const std::string& stage);

/// The time window within which unforced emissions are dropped.
inline constexpr std::chrono::milliseconds kProgressThrottle{120};

/// Emits at most one "batch-progress". Unforced calls within the throttle
/// window of `last_emit` do nothing; otherwise `last_emit` becomes now and
/// the event is sent. A failure to emit is ignored.
void emit_batch_progress(BatchState& state, EventSink& app, std::uint64_t total,
                         const std::string& encoder_label, const std::string& stage, bool force);

/// `emit_batch_progress` with the current instant given; the seam for tests.
void emit_batch_progress_at(BatchState& state, EventSink& app, std::uint64_t total,
                            const std::string& encoder_label, const std::string& stage, bool force,
                            std::chrono::steady_clock::time_point now);

/// The callback through which an encode run reports a new file percentage:
/// an unforced `emit_batch_progress` with the batch's fixed texts. Called
/// with the batch state's mutex held. Copyable; borrows the handle.
class ExportProgressCallback {
 public:
  ExportProgressCallback(EventSink& app, std::uint64_t total, std::string encoder_label,
                         std::string stage);
  void operator()(BatchState& state) const;

 private:
  EventSink* app_;
  std::uint64_t total_;
  std::string encoder_label_;
  std::string stage_;
};

/// An `ExportProgressCallback` as a plain function object.
[[nodiscard]] std::function<void(BatchState&)> make_export_progress_callback(
    EventSink& app, std::uint64_t total, std::string encoder_label, std::string stage);

}  // namespace vidora
