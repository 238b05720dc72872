#include "bridge/task_runtime.h"

#include <utility>

namespace vidora {

TaskThreads::~TaskThreads() {
  std::unique_lock lock(mutex_);
  all_done_.wait(lock, [this] { return running_ == 0; });
}

std::expected<void, std::string> TaskThreads::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  auto finished = [this] {
    std::lock_guard lock(mutex_);
    // Notified under the lock: the destructor may end the object as soon
    // as it sees zero.
    if (--running_ == 0) all_done_.notify_all();
  };
  auto started = threads_.start([task = std::move(task), finished]() mutable {
    task();
    // What the task captured goes before the runtime may: the destructor
    // waits for this count alone.
    task = nullptr;
    finished();
  });
  if (!started) finished();
  return started;
}

}  // namespace vidora
