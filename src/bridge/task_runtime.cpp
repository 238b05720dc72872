#include "bridge/task_runtime.h"

#include <utility>

namespace vidora {

ThreadPoolRuntime::ThreadPoolRuntime(unsigned threads) {
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this](std::stop_token stop) { run(stop); });
  }
}

ThreadPoolRuntime::~ThreadPoolRuntime() {
  for (auto& thread : threads_) thread.request_stop();
  wake_.notify_all();
  // jthread joins on destruction.
}

void ThreadPoolRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void ThreadPoolRuntime::run(std::stop_token stop) {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, stop, [this] { return !queue_.empty(); });
      if (queue_.empty()) return;  // stop requested and nothing left
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace vidora
