#include "platform/child_watch.h"

#include <utility>

namespace vidora {

ChildWatch::ChildWatch(Process& process, std::stop_token stop) : process_(process) {
  on_stop_.emplace(std::move(stop), [this] { end_child(WatchVerdict::kStopped); });
}

ChildWatch::ChildWatch(Process& process, std::stop_token stop, std::chrono::milliseconds time_limit)
    : ChildWatch(process, std::move(stop)) {
  // The timer waits on its own stop token, which the destructor requests: a
  // child that ends in time costs no wait at all.
  timer_ = std::jthread([this, time_limit](std::stop_token done) {
    std::unique_lock lock(mutex_);
    (void)wake_.wait_for(lock, done, time_limit, [] { return false; });
    if (done.stop_requested()) return;
    lock.unlock();
    end_child(WatchVerdict::kTimedOut);
  });
}

ChildWatch::~ChildWatch() {
  // The callback's destructor waits for a callback already running on
  // another thread, so neither touches the process once this returns.
  on_stop_.reset();
  if (timer_.joinable()) {
    timer_.request_stop();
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
