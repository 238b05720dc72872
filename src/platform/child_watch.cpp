#include "platform/child_watch.h"

#include <utility>

namespace vidora {

ChildWatch::ChildWatch(Process& process, std::stop_token stop) : process_(process) {
  on_stop_.emplace(std::move(stop), [this] { end_child(WatchVerdict::kStopped); });
}

ChildWatch::ChildWatch(Process& process, std::stop_token stop, std::chrono::milliseconds time_limit)
    : ChildWatch(process, std::move(stop)) {
  // The timer waits on a plain flag and condition variable, not on a stop
  // token: with GCC 12's library a condition_variable_any woken through a
  // stop token can hang for good where there is no futex (Windows).
  timer_ = std::thread([this, time_limit] {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, time_limit, [this] { return watch_over_; })) return;
    lock.unlock();
    end_child(WatchVerdict::kTimedOut);
  });
}

ChildWatch::~ChildWatch() {
  // The callback's destructor waits for a callback already running on
  // another thread, so neither touches the process once this returns.
  on_stop_.reset();
  if (timer_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      watch_over_ = true;
    }
    wake_.notify_one();
    timer_.join();
  }
}

WatchVerdict ChildWatch::verdict() const {
  std::lock_guard lock(mutex_);
  return verdict_;
}

void ChildWatch::end_child(WatchVerdict why) {
  {
    std::lock_guard lock(mutex_);
    if (verdict_ != WatchVerdict::kNotEnded) return;
    verdict_ = why;
  }
  // Safe beside the waiting thread: the process layer never signals a child
  // it has already reaped.
  process_.terminate();
}

}  // namespace vidora
