#include "export/batch_export.h"

#include <fmt/format.h>

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "export/batch_labels.h"
#include "export/batch_state.h"
#include "export/job_queue.h"
#include "export/output_numbering.h"
#include "export/running_batches.h"
#include "export/stale_outputs.h"
#include "export/worker_pool_size.h"
#include "filters/preset.h"
#include "platform/native_path.h"
#include "platform/system_error.h"
#include "platform/system_info.h"

namespace vidora {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void emit_summary(EventSink& app, const ExportSummary& summary) {
  app.emit("batch-done", serialize_export_summary(summary));  // a failure is ignored
}

ExportSummary destination_failure(const ExportRequest& request, const std::error_code& error) {
  ExportSummary summary;
  summary.failed_count = request.videos.size();
  summary.dest_dir = request.dest_dir;
  summary.errors.push_back(
      fmt::format("Não foi possível criar pasta de destino: {}", system_error_from(error).text()));
  summary.slow_enabled = request.slow_all;
  return summary;
}

ExportSummary batch_summary(const BatchState& state, const ExportRequest& request,
                            const std::string& encoder_label, bool cancelled,
                            Clock::time_point start) {
  ExportSummary summary;
  summary.exported_count = state.exported_count;
  summary.failed_count = state.failed_count;
  summary.cancelled = cancelled;
  summary.elapsed_sec = seconds_since(start);
  summary.total_input_bytes = state.input_bytes;
  summary.total_output_bytes = state.output_bytes;
  summary.dest_dir = request.dest_dir;
  summary.encoder_label = encoder_label;
  summary.errors = state.errors;
  summary.slow_enabled = request.slow_all;
  summary.slow_applied_count = state.slow_applied_count;
  summary.slow_already_count = state.slow_already_count;
  summary.slow_low_fps_count = state.slow_low_fps_count;
  return summary;
}

void run_worker_guarded(const WorkerContext& context) {
  // The top of a worker thread: an exception escaping here would end the
  // whole program. Any lock it left is marked poisoned, and the batch still
  // reaches its summary.
  try {
    export_worker(context);
  } catch (...) {
  }
}

}  // namespace

BatchMachine this_machine() {
  return BatchMachine{probe_hardware_encoder, logical_processor_count(), total_physical_memory()};
}

void run_batch_export(EventSink& app, const ExportRequest& request, const CancelFlag& cancel_flag,
                      const BatchMachine& machine, const MediaTools& tools,
                      const std::vector<std::filesystem::path>& sources) {
  const Clock::time_point start = Clock::now();
  const std::filesystem::path dest_dir = path_from_utf8(request.dest_dir);
  std::error_code error;
  std::filesystem::create_directories(dest_dir, error);
  if (error) {
    emit_summary(app, destination_failure(request, error));
    return;
  }

  // Files of batches whose program was killed would otherwise stay forever.
  remove_stale_outputs(dest_dir);

  // A cancel ends a test encode at once, as it ends an encode; the batch
  // then goes its usual way and ends with nothing done.
  const EncoderKind kind = machine.pick_encoder(tools, cancel_flag->token());
  const Preset preset = preset_by_id(request.preset_id);
  const std::uint64_t first_number = next_output_number(dest_dir);
  const WorkerPool pool =
      size_worker_pool(machine.processors, kind, machine.total_memory_bytes, request.videos.size());
  const std::string encoder_label = batch_encoder_label(kind, pool.workers);
  const std::string stage =
      batch_stage_text(pool.workers, request.videos, request.slow_all, request.size_mode);
  const std::uint64_t total = request.videos.size();

  JobQueue queue = make_job_queue(make_export_jobs(request.videos, first_number, sources));
  auto batch_state =
      std::make_shared<Guarded<BatchState>>(make_batch_state(request.videos.size(), pool.workers));
  {
    auto state = batch_state->lock();
    emit_batch_progress(*state, app, total, encoder_label, stage, true);
  }

  std::vector<WorkerContext> contexts;
  for (unsigned worker = 0; worker < pool.workers; ++worker) {
    contexts.push_back(WorkerContext{worker, queue, batch_state, cancel_flag, &app, dest_dir,
                                     preset, encoder_label, stage, request.intensity,
                                     request.sharpness, total, request.slow_all, request.size_mode,
                                     pool.filter_threads, kind, tools});
  }
  spawn_export_workers(contexts);

  const bool cancelled = cancel_flag->raised();
  auto state = batch_state->lock();
  // A poisoned state is still reported: the batch must end with its summary.
  emit_summary(app, batch_summary(*state, request, encoder_label, cancelled, start));
}

void spawn_export_workers(const std::vector<WorkerContext>& contexts) {
  std::vector<std::jthread> threads;
  threads.reserve(contexts.size());
  for (const WorkerContext& context : contexts) {
    try {
      threads.emplace_back(run_worker_guarded, std::cref(context));
    } catch (const std::system_error&) {
      break;  // the workers already started take the remaining jobs
    }
  }
  if (threads.empty() && !contexts.empty()) run_worker_guarded(contexts.front());
  // The jthreads join as they go out of scope.
}

void batch_export_thread(EventSink& app, ExportRequest request, CancelFlag cancel_flag,
                         MediaTools tools, std::vector<std::filesystem::path> sources,
                         RunningBatchMark running) {
  // Held until "batch-done" has gone out.
  const RunningBatchMark held = std::move(running);
  try {
    run_batch_export(app, request, cancel_flag, this_machine(), tools, sources);
  } catch (...) {
    // The top of the detached batch thread; see run_worker_guarded.
  }
}

}  // namespace vidora
