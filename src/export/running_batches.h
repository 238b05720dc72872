// Whether a batch export is running in this process.
//
// The process keeps one count of running batches, owned by the batches:
// each holds a RunningBatchMark from the moment its start is asked for until
// right after its thread has sent "batch-done" (a start that is refused lets
// its mark go at once). The update installer reads
// `export_running` and refuses to start while it is true. Batches can
// overlap (a new start does not wait for the old batch to wind down), so
// they are counted rather than flagged: the answer stays true until the last
// of them has ended.
//
// The count is sequentially consistent: a batch start counts itself and then
// reads the installer's flag, the installer sets its flag and then reads the
// count, and only a single order of all four makes sure that of two that
// start together at least one sees the other.
//
// Thread safety: everything here may be used from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace vidora {

/// A count of running batches.
class RunningBatches {
 public:
  void enter() { count_.fetch_add(1); }
  void leave() { count_.fetch_sub(1); }
  [[nodiscard]] bool any() const { return count_.load() > 0; }

 private:
  std::atomic<std::uint32_t> count_{0};
};

/// The process's one count, read by `export_running`.
[[nodiscard]] RunningBatches& process_running_batches();

/// True while at least one batch of this process runs.
[[nodiscard]] bool export_running();

/// Counts one batch as running for the mark's lifetime; a move hands the
/// count on (from the command that accepts a batch to the batch's thread).
class RunningBatchMark {
 public:
  explicit RunningBatchMark(RunningBatches& batches = process_running_batches())
      : batches_(&batches) {
    batches_->enter();
  }
  RunningBatchMark(RunningBatchMark&& other) noexcept
      : batches_(std::exchange(other.batches_, nullptr)) {}
  RunningBatchMark& operator=(RunningBatchMark&&) = delete;
  ~RunningBatchMark() {
    if (batches_ != nullptr) batches_->leave();
  }

 private:
  RunningBatches* batches_;
};

}  // namespace vidora
