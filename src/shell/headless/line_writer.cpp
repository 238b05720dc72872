#include "shell/headless/line_writer.h"

#include <utility>

namespace vidora::headless {

LineWriter::LineWriter(std::FILE* out) : out_(out), thread_([this] { run(); }) {}

LineWriter::~LineWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void LineWriter::push(std::string line) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(line));
    ++pushed_count_;
  }
  wake_.notify_one();
}

void LineWriter::drain() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = pushed_count_;
  settled_.wait(lock, [&] { return settled_count_ >= target; });
}

void LineWriter::run() {
  while (true) {
    std::deque<std::string> batch;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left
      batch.swap(queue_);
    }
    // The lock is not held here: a write can block for as long as the
    // client does not read, and pushers must not wait for that.
    if (!failed_ && !write_all(batch)) failed_ = true;
    {
      std::lock_guard lock(mutex_);
      settled_count_ += batch.size();
    }
    settled_.notify_all();
  }
}

bool LineWriter::write_all(const std::deque<std::string>& lines) {
  for (const std::string& line : lines) {
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size() ||
        std::fputc('\n', out_) == EOF) {
      return false;
    }
  }
  // One flush per batch: the client sees each batch as soon as it is ready.
  return std::fflush(out_) == 0;
}

}  // namespace vidora::headless
