// One batch export from start to summary.
//
// `start_batch_export` starts one detached thread per batch running
// `batch_export_thread`, which counts the batch as running and calls
// `run_batch_export`. That prepares the batch (destination folder, encoder,
// preset, output numbers, pool size, labels, jobs, state), emits the first
// "batch-progress", runs the export workers until the queue is empty or the
// batch is cancelled, and emits the one "batch-done".
//
// Threads and ownership: the batch thread owns its copies of the request and
// the tools, its job queue and its batch state, and shares the cancel flag
// with the command that may raise it. It starts the workers and joins them
// all before the summary. The application handle is borrowed for the batch's
// whole life: the shell's handle lives as long as the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "export/encoder.h"
#include "export/export_request.h"
#include "export/export_worker.h"
#include "export/running_batches.h"
#include "state/cancel_flag.h"
#include "state/event_sink.h"
#include "tools/media_tools.h"

namespace vidora {

/// What a batch reads of the machine it runs on; its programs come apart,
/// as its MediaTools.
struct BatchMachine {
  /// Picks the batch's encoder family with the batch's tools; called once
  /// per batch, and only once its destination folder exists. The token is
  /// the batch's cancel: a pick that may wait on a child ends it at once.
  std::function<EncoderKind(const MediaTools&, std::stop_token)> pick_encoder;
  /// Logical processors available to the process, when known.
  std::optional<unsigned> processors;
  /// Total physical memory in bytes, when known.
  std::optional<std::uint64_t> total_memory_bytes;
};

/// The hardware probe and this machine's processor count and memory.
[[nodiscard]] BatchMachine this_machine();

/// Runs one batch to its end on the calling thread with the given tools and
/// emits "batch-done" exactly once: with the summary of the workers' results
/// (cancelled when the flag is raised once they have ended), or, when the
/// destination folder cannot be created, with "Não foi possível criar pasta
/// de destino: {system message}" as its only error, every video counted as
/// failed, and nothing else emitted or run. `sources` are the files to read,
/// one per video in request order (see `make_export_jobs`).
void run_batch_export(EventSink& app, const ExportRequest& request, const CancelFlag& cancel_flag,
                      const BatchMachine& machine, const MediaTools& tools,
                      const std::vector<std::filesystem::path>& sources = {});

/// Runs `export_worker` on one thread per context and returns when all of
/// them have ended. When the system refuses further threads the contexts
/// already started do the work; when it refuses all, the first context runs
/// on the calling thread. A worker that ends through a fault of the program
/// ends alone; the others carry on.
void spawn_export_workers(const std::vector<WorkerContext>& contexts);

/// The thread body of a batch: runs `run_batch_export` on this machine and
/// keeps the batch counted as running (see running_batches.h) until it has
/// ended.
void batch_export_thread(EventSink& app, ExportRequest request, CancelFlag cancel_flag,
                         MediaTools tools, std::vector<std::filesystem::path> sources,
                         RunningBatchMark running);

}  // namespace vidora
