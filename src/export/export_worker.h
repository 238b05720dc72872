// One export worker: a thread of a batch that takes jobs from the queue
// until it is empty or the batch is cancelled, and encodes each video into
// its numbered output file.
//
// Threads and ownership: each worker runs on a thread of its own with its
// own WorkerContext; the queue, the batch state and the cancel flag are
// shared with the batch's other workers, and the application handle is
// borrowed from the batch (it outlives every batch). A worker holds the
// queue's lock only to take one job and the batch state's lock only for one
// update and its event, never during an analysis or an encode. It writes only
// its own slot and speed entry and the progress entry of the job it holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "export/batch_state.h"
#include "export/encoder.h"
#include "export/export_request.h"
#include "export/job_queue.h"
#include "filters/preset.h"
#include "state/cancel_flag.h"
#include "state/event_sink.h"
#include "tools/media_tools.h"

namespace vidora {

/// What each worker thread is given; the shared parts are further handles
/// to the batch's objects.
struct WorkerContext {
  /// 0 to workers - 1; index into the batch state's slots and speeds.
  unsigned worker_index = 0;
  JobQueue queue;
  SharedBatchState batch_state;
  CancelFlag cancel_flag;
  EventSink* app = nullptr;
  std::filesystem::path dest_dir;
  Preset preset;
  /// With the parallel suffix.
  std::string encoder_label;
  std::string stage;
  /// As the request sent it; clamped when applied.
  float intensity = 0;
  SharpnessMode sharpness = SharpnessMode::kOff;
  /// Number of videos in the batch.
  std::uint64_t total = 0;
  bool slow_all = false;
  FileSizeMode size_mode = FileSizeMode::kMedium;
  /// 2 to 4.
  unsigned filter_threads = 2;
  EncoderKind encoder = EncoderKind::kX264;
  /// The batch's programs: ffmpeg for every encode and for the automatic
  /// look's analysis.
  MediaTools tools;
};

/// The thread body: returns when the queue is empty, when its lock is found
/// poisoned, or after the job in hand once the batch is cancelled. All
/// results go into the batch state: an exported job is counted with its
/// sizes and slow-motion outcome, a failed one counted with "{fileName}:
/// {error}" (or "{fileName}: erro ao salvar arquivo ({system message})" when
/// the finished file cannot be given its name), and a job dropped by a cancel
/// is counted nowhere and loses its temporary file, even when its encode had
/// just succeeded.
void export_worker(const WorkerContext& context);

}  // namespace vidora
