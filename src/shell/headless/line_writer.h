// Standard output of the headless shell: a queue of lines and one thread
// that writes them.
//
// Threading: push() and drain() may be called from any thread. push() never
// waits for the output: it appends to an unbounded queue that only the writer
// thread empties, so a client that stops reading holds up that thread alone,
// never a call, an event or the thread that reads requests. Lines go out
// whole, each followed by a line feed, in the order they were pushed.
//
// Ownership: the writer thread is the only user of the FILE* while the
// LineWriter lives; nothing else may write to it. The destructor writes what
// is still queued, then joins the thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vidora::headless {

/// Where the shell's lines go. Implementations never block on I/O in push().
class LineSink {
 public:
  virtual ~LineSink() = default;
  /// Queues `line` (one JSON object, without its line feed).
  virtual void push(std::string line) = 0;
};

class LineWriter final : public LineSink {
 public:
  explicit LineWriter(std::FILE* out);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  /// Stops the writer once the queue is empty and joins it.
  ~LineWriter() override;

  void push(std::string line) override;

  /// Blocks until every line pushed before this call has been written, or
  /// dropped because the output failed. Waits for as long as the reader of
  /// the output does not read.
  void drain();

 private:
  void run();
  /// Writes `lines` and flushes; false when the output failed.
  bool write_all(const std::deque<std::string>& lines);

  std::FILE* out_;  // used by the writer thread only
  std::mutex mutex_;
  // A plain flag and condition variable rather than a stop token: GCC 12's
  // stop tokens can deadlock on systems without a futex (Windows).
  std::condition_variable wake_;     // the queue has lines, or stopping_
  std::condition_variable settled_;  // settled_count_ grew
  std::deque<std::string> queue_;    // guarded by mutex_
  std::uint64_t pushed_count_ = 0;   // guarded by mutex_
  std::uint64_t settled_count_ = 0;  // written or dropped; guarded by mutex_
  bool stopping_ = false;            // guarded by mutex_
  bool failed_ = false;              // written by the writer thread only
  // Last, so that it starts after every member above exists and is joined
  // before any of them goes.
  std::thread thread_;
};

}  // namespace vidora::headless
