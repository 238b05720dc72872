// Ending a child from outside the thread that waits for it.
//
// A child that waits on its input for ever (a pipe nobody writes, a stalled
// network mount) neither prints nor ends, so a caller that only reacts to
// what the child prints would wait with it. A ChildWatch ends the child at
// once when its stop token is requested, and, when given a time limit, once
// that much time has passed; the waiting thread then sees the child end as
// if it had been killed from outside.
//
// Threads and ownership: a ChildWatch borrows the Process, which must outlive
// it, and belongs to the thread that waits for the child. It is neither
// copied nor moved. Without a time limit it starts no thread: the stop
// callback runs on the thread that requests the stop. With one it runs a
// timer thread, woken and joined when the watch goes away. Destroying it
// stops the watching; it never ends the child itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/process.h"

namespace vidora {

/// Why a watch ended its child; kNotEnded while it has not.
enum class WatchVerdict { kInvalid, kNotEnded, kStopped, kTimedOut };

class ChildWatch {
 public:
  /// Ends `process` when `stop` is requested (at once when it already is).
  ChildWatch(Process& process, std::stop_token stop);
  /// The same, and ends it when `time_limit` passes before the watch goes
  /// away.
  ChildWatch(Process& process, std::stop_token stop, std::chrono::milliseconds time_limit);
  ChildWatch(const ChildWatch&) = delete;
  ChildWatch& operator=(const ChildWatch&) = delete;
  ~ChildWatch();

  /// Whether, and why, the watch has ended the child.
  [[nodiscard]] WatchVerdict verdict() const;

 private:
  // Records the first verdict and ends the child; later calls do nothing.
  void end_child(WatchVerdict why);

  Process& process_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  WatchVerdict verdict_ = WatchVerdict::kNotEnded;  // guarded by mutex_
  bool watch_over_ = false;                         // guarded by mutex_
  std::optional<std::stop_callback<std::function<void()>>> on_stop_;
  std::thread timer_;
};

}  // namespace vidora
