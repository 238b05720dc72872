// The scan's probe threads: a fixed group that shares one job queue and one
// result list, and that has ended before the scan goes on.
//
// Threads: each structure has its own Guarded lock, held only to take one
// job or to append one result, never while a probe runs, and no thread holds
// both. A lock that some holder left through an exception stays poisoned: a
// worker that finds the queue poisoned ends (so every worker ends and the
// remaining jobs are not probed); one that finds the result list poisoned
// drops its record. The caller owns both structures and the probe function;
// they must outlive `spawn_probe_threads`, which joins every thread it
// starts before it returns.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/guarded.h"
#include "records/video_item.h"

namespace vidora {

/// One listed file waiting for its probe.
struct ProbeJob {
  std::string id;
  std::filesystem::path path;
  /// 0-based position in the listing; restores the listing order.
  std::size_t index = 0;
  std::string stream_url;
};

/// Jobs in listing order, taken first in first out.
using JobQueue = Guarded<std::deque<ProbeJob>>;
/// (index, record) pairs in the order the probes finished.
using ResultList = Guarded<std::vector<std::pair<std::size_t, VideoItem>>>;
/// Probes one job; an error drops the file from the scan without a word.
/// Called from several threads at once.
using ProbeFunction = std::function<Expected<VideoItem>(const ProbeJob&)>;

/// The pool's size for a machine with `logical_processors`: that count held
/// to 2..8, or 4 when the system cannot tell.
[[nodiscard]] std::size_t probe_pool_size(std::optional<unsigned> logical_processors);

/// The number of probe threads for `job_count` jobs: the pool's size, but
/// never more threads than jobs.
[[nodiscard]] std::size_t probe_thread_count(std::optional<unsigned> logical_processors,
                                             std::size_t job_count);

/// The body of one probe thread: takes jobs until the queue is empty or its
/// lock is poisoned, and appends each record to `results`.
void probe_worker(JobQueue& jobs, ResultList& results, const ProbeFunction& probe);

/// Runs `thread_count` threads of `probe_worker` (default stack size, no
/// names) and waits for all of them. Fails when a thread cannot be started
/// or one of them fails while running; the others are let finish first.
[[nodiscard]] Expected<void> spawn_probe_threads(std::size_t thread_count, JobQueue& jobs,
                                                 ResultList& results, const ProbeFunction& probe);

}  // namespace vidora
