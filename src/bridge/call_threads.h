// The threads the page's calls run on.
//
// Every call runs on a thread of its own, so a long command blocks only its
// caller, but threads are kept rather than started per call: a thread whose
// call has ended waits a while for the next one before it ends. A burst of
// short calls then runs on a few threads. Starting a thread for each call
// cost about a millisecond apiece on a busy machine, many times the work of
// a short command, and held up the thread that reads the requests.
//
// Threading: start() may be called from any thread. The threads hold the
// shared part themselves, so the object may be destroyed while calls still
// run; they end on their own once idle.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace vidora {

class CallThreads {
 public:
  /// How long a thread without a call waits for the next one.
  static constexpr std::chrono::milliseconds kIdleTime{5000};

  explicit CallThreads(std::chrono::milliseconds idle_time = kIdleTime);

  /// Runs `work` at once on a thread no other call holds: an idle one, or a
  /// new one when none is idle. The system's text when none can be started.
  [[nodiscard]] std::expected<void, std::string> start(std::function<void()> work);

  /// Threads waiting for a call right now.
  [[nodiscard]] std::size_t idle_count() const;
  /// Threads started and not yet ended, idle or not.
  [[nodiscard]] std::size_t thread_count() const;

 private:
  struct Shared;
  static void serve(std::shared_ptr<Shared> shared, std::function<void()> work);

  std::shared_ptr<Shared> shared_;
};

}  // namespace vidora
