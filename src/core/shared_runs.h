// One run per key at a time, its result shared by every caller.
//
// `SharedRuns<Key, Result>::run(key, work)` runs `work` unless a run for an
// equal key is in progress; then it waits for that run and answers a copy of
// its result instead. A run's entry is dropped as soon as its work returns,
// so a call that comes later (after a success or a failure alike) starts a
// new run. An exception leaving `work` reaches every caller of that run.
//
// Thread safety: every member may be called from any thread. The one mutex
// guards the map of runs in progress and is never held while `work` runs, so
// runs for different keys go on side by side, and `work` may itself use the
// same SharedRuns. Result must be copyable; Key must be ordered by `<`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace vidora {

template <typename Key, typename Result>
class SharedRuns {
 public:
  SharedRuns() = default;
  SharedRuns(const SharedRuns&) = delete;
  SharedRuns& operator=(const SharedRuns&) = delete;

  /// The result of `work()`, run now by this caller or by the caller whose
  /// run for `key` is in progress.
  template <typename Work>
  [[nodiscard]] Result run(const Key& key, Work&& work) {
    std::promise<Result> outcome;
    {
      std::unique_lock lock(mutex_);
      if (auto found = runs_.find(key); found != runs_.end()) {
        std::shared_future<Result> shared = found->second.outcome;
        ++found->second.callers;
        changed_.notify_all();
        lock.unlock();
        return shared.get();
      }
      runs_.emplace(key, Entry{outcome.get_future().share(), 1});
    }
    std::optional<Result> result;
    try {
      result.emplace(std::forward<Work>(work)());
    } catch (...) {
      drop(key);
      outcome.set_exception(std::current_exception());
      throw;
    }
    // The entry goes before the result is published: whoever still finds it
    // joined while the work was running.
    drop(key);
    outcome.set_value(*result);
    return std::move(*result);
  }

  /// The callers of the run in progress for `key`, the one running it
  /// included; 0 when none is in progress.
  [[nodiscard]] std::size_t callers(const Key& key) const {
    std::lock_guard lock(mutex_);
    auto found = runs_.find(key);
    return found == runs_.end() ? 0 : found->second.callers;
  }

  /// Blocks until the run in progress for `key` has at least `count` callers,
  /// or until `deadline`; true when the count was reached. For observers
  /// (tests) that must know every caller has joined before the run ends.
  [[nodiscard]] bool await_callers(const Key& key, std::size_t count,
                                   std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline, [&] {
      auto found = runs_.find(key);
      return found != runs_.end() && found->second.callers >= count;
    });
  }

 private:
  struct Entry {
    std::shared_future<Result> outcome;
    std::size_t callers = 0;
  };

  void drop(const Key& key) {
    std::lock_guard lock(mutex_);
    runs_.erase(key);
    changed_.notify_all();
  }

  mutable std::mutex mutex_;
  /// Signalled when a caller joins a run or a run ends.
  mutable std::condition_variable changed_;
  std::map<Key, Entry> runs_;
};

}  // namespace vidora
