// Whether a batch export is running in this process.
//
// The process keeps one count of running batches, owned by the batch
// threads: each holds a RunningBatchMark for its whole run, from its start
// until right after it has sent "batch-done". The update installer reads
// `export_running` and refuses to start while it is true. Batches can
// overlap (a new start does not wait for the old batch to wind down), so
// they are counted rather than flagged: the answer stays true until the last
// of them has ended.
//
// Thread safety: everything here may be used from any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace vidora {

/// A count of running batches.
class RunningBatches {
 public:
  void enter() { count_.fetch_add(1, std::memory_order_acq_rel); }
  void leave() { count_.fetch_sub(1, std::memory_order_acq_rel); }
  [[nodiscard]] bool any() const { return count_.load(std::memory_order_acquire) > 0; }

 private:
  std::atomic<std::uint32_t> count_{0};
};

/// The process's one count, read by `export_running`.
[[nodiscard]] RunningBatches& process_running_batches();

/// True while at least one batch of this process runs.
[[nodiscard]] bool export_running();

/// Counts one batch as running for the mark's lifetime.
class RunningBatchMark {
 public:
  explicit RunningBatchMark(RunningBatches& batches = process_running_batches())
      : batches_(batches) {
    batches_.enter();
  }
  RunningBatchMark(const RunningBatchMark&) = delete;
  RunningBatchMark& operator=(const RunningBatchMark&) = delete;
  ~RunningBatchMark() { batches_.leave(); }

 private:
  RunningBatches& batches_;
};

}  // namespace vidora
