/*
 * Checks the probe pool in three layers: how many threads a scan gets from the processor and job
 * counts, how a single worker drains the queue and reacts to a poisoned lock, and how
 * spawn_probe_threads runs workers side by side, joins them and turns a thrown exception into the
 * scan's error. Jobs come from numbered_jobs and records from record_of, so each result can be
 * traced back to its job by index or id.
 */
#include "media/probe_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "poison_for_testing.h"

namespace vidora {
namespace {

using testing::poison;

// One row of the thread-count table: the processor count (nullopt when the system cannot tell),
// the job count and the thread count expected.
struct PoolSizeCase {
  std::optional<unsigned> processors;
  std::size_t jobs;
  std::size_t threads;
};

TEST(ProbeThreadCount, ProcessorsHeldToTwoToEightNeverMoreThanJobs) {
  // Worked rows: 16 processors and 50 jobs are clamped to 8; 0 processors is raised to the minimum
  // of 2; unknown gives 4, but 3 jobs cut that to 3; 0 jobs give 0 threads.
  const std::vector<PoolSizeCase> cases = {
      {1, 2, 2}, {16, 3, 3}, {16, 50, 8}, {std::nullopt, 10, 4}, {std::nullopt, 3, 3},
      {1, 1, 1}, {0, 5, 2},  {2, 5, 2},   {8, 100, 8},           {5, 100, 5},
      {4, 0, 0},
  };
  for (const PoolSizeCase& c : cases) {
    EXPECT_EQ(probe_thread_count(c.processors, c.jobs), c.threads)
        << (c.processors ? std::to_string(*c.processors) : "unknown") << " processors, " << c.jobs
        << " jobs";
  }
}

// Job i gets id "v(i+1)", path "/fi", index i and stream URL "u", so the id "v4" belongs to index
// 3.
std::deque<ProbeJob> numbered_jobs(std::size_t count) {
  std::deque<ProbeJob> jobs;
  for (std::size_t i = 0; i < count; ++i) {
    jobs.push_back(ProbeJob{"v" + std::to_string(i + 1), "/f" + std::to_string(i), i, "u"});
  }
  return jobs;
}

// A record that carries only the job's id, which is enough to tell which job produced it.
Expected<VideoItem> record_of(const ProbeJob& job) {
  VideoItem item;
  item.id = job.id;
  return item;
}

TEST(ProbeWorker, TakesEveryJobAndDropsFailedProbes) {
  JobQueue jobs(numbered_jobs(4));
  ResultList results;
  // The probe fails only on index 1, so the results hold indexes 0, 2 and 3. A single worker takes
  // jobs first in first out, so they appear in that order, and the third entry's id is "v4".
  probe_worker(jobs, results, [](const ProbeJob& job) -> Expected<VideoItem> {
    if (job.index == 1) return fail("Erro ao ler arquivo: gone");
    return record_of(job);
  });
  EXPECT_TRUE(jobs.lock()->empty());
  auto list = results.lock();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].first, 0u);
  EXPECT_EQ((*list)[1].first, 2u);
  EXPECT_EQ((*list)[2].second.id, "v4");
}

TEST(ProbeWorker, EndsAtOnceOnAPoisonedQueue) {
  JobQueue jobs(numbered_jobs(3));
  ResultList results;
  // With the queue poisoned before the worker starts, its first take_job returns nothing, so no
  // job is probed and all three stay queued.
  poison(jobs);
  int probes = 0;
  probe_worker(jobs, results, [&](const ProbeJob& job) {
    ++probes;
    return record_of(job);
  });
  EXPECT_EQ(probes, 0);
  EXPECT_EQ(jobs.lock()->size(), 3u);
  EXPECT_TRUE(results.lock()->empty());
}

TEST(ProbeWorker, DropsRecordsOnAPoisonedResultList) {
  JobQueue jobs(numbered_jobs(3));
  ResultList results;
  // Only the result list is poisoned: every job is still taken and probed (3 probes), but each
  // record is dropped.
  poison(results);
  int probes = 0;
  probe_worker(jobs, results, [&](const ProbeJob& job) {
    ++probes;
    return record_of(job);
  });
  EXPECT_EQ(probes, 3);
  EXPECT_TRUE(results.lock()->empty());
}

TEST(SpawnProbeThreads, RunsTheThreadsSideBySideAndJoinsThem) {
  // Each probe waits until three are running at once, which only three
  // concurrent threads can reach.
  constexpr std::size_t kThreads = 3;
  JobQueue jobs(numbered_jobs(9));
  ResultList results;
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t running = 0;
  std::size_t peak = 0;
  std::set<std::thread::id> threads;
  // Each probe raises the running count under its own mutex and waits until the peak reaches 3.
  // The 20-second limit makes a pool that runs fewer threads finish late instead of hanging.
  // Collecting thread ids proves that 3 distinct threads took part.
  auto probe = [&](const ProbeJob& job) {
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    peak = std::max(peak, ++running);
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return peak >= kThreads; });
    --running;
    return record_of(job);
  };
  ASSERT_TRUE(spawn_probe_threads(kThreads, jobs, results, probe).has_value());
  // The peak can never exceed 3 with 3 threads. A running count of 0 shows that every probe had
  // returned by the time spawn_probe_threads came back.
  EXPECT_EQ(peak, kThreads);
  EXPECT_EQ(threads.size(), kThreads);
  EXPECT_EQ(results.lock()->size(), 9u);
  EXPECT_EQ(running, 0u);
}

TEST(SpawnProbeThreads, AThreadThatFailsFailsTheScanAfterTheOthersFinish) {
  JobQueue jobs(numbered_jobs(6));
  ResultList results;
  // The thread that takes index 0 leaves probe_worker through the exception and marks the scan
  // failed. The other thread keeps taking the remaining 5 jobs.
  auto probe = [](const ProbeJob& job) -> Expected<VideoItem> {
    if (job.index == 0) throw std::runtime_error("probe thread failed");
    return record_of(job);
  };
  auto ran = spawn_probe_threads(2, jobs, results, probe);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().message, "Erro interno ao ler os vídeos desta pasta.");
  // The other thread carried on with the remaining jobs.
  EXPECT_EQ(results.lock()->size(), 5u);
}

TEST(SpawnProbeThreads, AFailureHoldingTheQueueStopsEveryWorker) {
  JobQueue jobs(numbered_jobs(6));
  ResultList results;
  // Fails inside the queue's critical section on the first job; every worker
  // then finds the queue poisoned and ends.
  auto probe = [&](const ProbeJob& job) -> Expected<VideoItem> {
    if (job.index == 0) {
      auto queue = jobs.lock();
      throw std::runtime_error("failed while holding the queue");
    }
    return record_of(job);
  };
  auto ran = spawn_probe_threads(1, jobs, results, probe);
  EXPECT_FALSE(ran.has_value());
  EXPECT_TRUE(jobs.lock().poisoned());
  EXPECT_EQ(jobs.lock()->size(), 5u);
  EXPECT_TRUE(results.lock()->empty());
}

}  // namespace
}  // namespace vidora
