// A small pool of threads for the asynchronous commands.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/app_handle.h"

namespace vidora {

/// Runs queued tasks on a fixed number of threads. The destructor stops the
/// threads after the tasks already queued and joins them.
class ThreadPoolRuntime final : public TaskRuntime {
 public:
  explicit ThreadPoolRuntime(unsigned threads = 2);
  ThreadPoolRuntime(const ThreadPoolRuntime&) = delete;
  ThreadPoolRuntime& operator=(const ThreadPoolRuntime&) = delete;
  ~ThreadPoolRuntime() override;

  void spawn(std::function<void()> task) override;

 private:
  void run();

  std::mutex mutex_;
  // A plain flag and condition variable rather than stop tokens: GCC 12's
  // stop tokens can deadlock on systems without a futex (Windows).
  std::condition_variable wake_;             // a task is queued, or stopping_
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool stopping_ = false;                    // guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace vidora
