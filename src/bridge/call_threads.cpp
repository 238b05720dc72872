#include "bridge/call_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/detached_thread.h"

namespace vidora {

struct CallThreads::Shared {
  explicit Shared(std::chrono::milliseconds idle) : idle_time(idle) {}

  const std::chrono::milliseconds idle_time;
  mutable std::mutex mutex;
  std::condition_variable work_ready;
  // Calls handed to idle threads and not yet taken. Each one was promised
  // to a waiting thread when it was queued, so none waits behind a call.
  std::deque<std::function<void()>> handed;
  // Waiting threads that no queued call has been promised to.
  std::size_t unpromised_idle = 0;
  std::size_t threads = 0;
};

CallThreads::CallThreads(std::chrono::milliseconds idle_time)
    : shared_(std::make_shared<Shared>(idle_time)) {}

std::expected<void, std::string> CallThreads::start(std::function<void()> work) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->unpromised_idle > 0) {
      --shared_->unpromised_idle;
      shared_->handed.push_back(std::move(work));
      shared_->work_ready.notify_one();
      return {};
    }
    ++shared_->threads;
  }
  auto started = start_detached_thread(
      [shared = shared_, work = std::move(work)]() mutable { serve(shared, std::move(work)); });
  if (started) return {};
  std::lock_guard lock(shared_->mutex);
  --shared_->threads;
  return std::unexpected(started.error().text());
}

std::size_t CallThreads::idle_count() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->unpromised_idle + shared_->handed.size();
}

std::size_t CallThreads::thread_count() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->threads;
}

void CallThreads::serve(std::shared_ptr<Shared> shared, std::function<void()> work) {
  while (true) {
    work();
    // Let go of what the call captured before waiting for the next one.
    work = nullptr;
    std::unique_lock lock(shared->mutex);
    ++shared->unpromised_idle;
    // A wake-up with an empty queue is either spurious or the idle time
    // running out; a queued call is taken even when the time is up, since
    // it may have been promised to this thread.
    if (!shared->work_ready.wait_for(lock, shared->idle_time,
                                     [&] { return !shared->handed.empty(); })) {
      --shared->unpromised_idle;
      --shared->threads;
      return;
    }
    work = std::move(shared->handed.front());
    shared->handed.pop_front();
  }
}

}  // namespace vidora
