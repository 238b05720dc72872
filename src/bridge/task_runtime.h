// The runtime of the asynchronous commands.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <string>

#include "bridge/app_handle.h"
#include "bridge/call_threads.h"

namespace vidora {

/// Starts every task at once on a thread no other task holds, as the page's
/// calls run (CallThreads). A task may wait on the network for as long as a
/// server holds it, with no time-out of its own; with a fixed number of
/// threads, tasks held that way would keep every later one waiting, a
/// refusal that must come at once among them. The destructor waits for the
/// tasks that were started.
class TaskThreads final : public TaskRuntime {
 public:
  TaskThreads() = default;
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;
  ~TaskThreads() override;

  [[nodiscard]] std::expected<void, std::string> spawn(std::function<void()> task) override;

 private:
  CallThreads threads_;
  std::mutex mutex_;
  std::condition_variable all_done_;  // running_ fell to zero
  std::size_t running_ = 0;           // guarded by mutex_
};

}  // namespace vidora
