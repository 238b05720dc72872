#include "media/probe_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace vidora {
namespace {

constexpr std::size_t kMinProbeThreads = 2;
constexpr std::size_t kMaxProbeThreads = 8;
constexpr std::size_t kProbeThreadsWhenUnknown = 4;

std::optional<ProbeJob> take_job(JobQueue& jobs) {
  auto queue = jobs.lock();
  if (queue.poisoned() || queue->empty()) return std::nullopt;
  ProbeJob job = std::move(queue->front());
  queue->pop_front();
  return job;
}

}  // namespace

std::size_t probe_pool_size(std::optional<unsigned> logical_processors) {
  if (!logical_processors) return kProbeThreadsWhenUnknown;
  return std::clamp<std::size_t>(*logical_processors, kMinProbeThreads, kMaxProbeThreads);
}

std::size_t probe_thread_count(std::optional<unsigned> logical_processors, std::size_t job_count) {
  return std::min(probe_pool_size(logical_processors), job_count);
}

void probe_worker(JobQueue& jobs, ResultList& results, const ProbeFunction& probe) {
  while (std::optional<ProbeJob> job = take_job(jobs)) {
    Expected<VideoItem> record = probe(*job);
    if (!record) continue;
    auto list = results.lock();
    if (list.poisoned()) continue;
    list->emplace_back(job->index, std::move(*record));
  }
}

Expected<void> spawn_probe_threads(std::size_t thread_count, JobQueue& jobs, ResultList& results,
                                   const ProbeFunction& probe) {
  std::atomic<bool> failed{false};
  try {
    std::vector<std::jthread> threads;
    threads.reserve(thread_count);
    for (std::size_t i = 0; i < thread_count; ++i) {
      threads.emplace_back([&] {
        // An exception must not leave a thread (that would end the
        // process); it marks the scan as failed instead, and a lock it
        // crossed is left poisoned.
        try {
          probe_worker(jobs, results, probe);
        } catch (...) {
          failed.store(true);
        }
      });
    }
    // Leaving the block joins every thread, also when starting one failed.
  } catch (const std::exception&) {
    failed.store(true);
  }
  if (failed.load()) return fail("Erro interno ao ler os vídeos desta pasta.");
  return {};
}

}  // namespace vidora
