#include "shell/headless/line_writer.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vidora::headless {
namespace {

// Far beyond what a pipe buffers, and no longer than a slow CI needs.
constexpr auto kHangDeadline = std::chrono::seconds(60);

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A real pipe: the writer end as a FILE* for the LineWriter, the read end
// read back line by line by the test.
class Pipe {
 public:
  Pipe() {
    int fds[2];
#ifdef _WIN32
    // Binary, so that line feeds pass as written; as large as a POSIX pipe.
    if (::_pipe(fds, 1 << 16, _O_BINARY) != 0) throw std::runtime_error("pipe failed");
#else
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
#endif
    read_fd_ = fds[0];
    write_end_.reset(::fdopen(fds[1], "w"));
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() { ::close(read_fd_); }

  [[nodiscard]] std::FILE* write_end() const { return write_end_.get(); }

  /// The next `count` lines, without their line feeds; fewer at end of file.
  std::vector<std::string> read_lines(std::size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count) {
      std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        lines.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
        continue;
      }
      char buffer[65536];
      ssize_t got = ::read(read_fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      pending_.append(buffer, static_cast<std::size_t>(got));
    }
    return lines;
  }

 private:
  int read_fd_ = -1;
  FilePtr write_end_;
  std::string pending_;
};

std::string numbered_line(std::size_t number, std::size_t width) {
  std::string line = std::to_string(number) + ":";
  line.resize(width, 'x');
  return line;
}

TEST(LineWriterTest, LinesOfConcurrentPushersComeOutWholeAndInPushOrder) {
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kLinesEach = 500;
  Pipe pipe;
  std::vector<std::string> lines;
  {
    LineWriter writer(pipe.write_end());
    // Read while pushing: the lines are many times what the pipe holds.
    std::thread reader([&] { lines = pipe.read_lines(kThreads * kLinesEach); });
    std::vector<std::jthread> pushers;
    for (std::size_t t = 0; t < kThreads; ++t) {
      pushers.emplace_back([&writer, t] {
        // Lengths vary so that lines straddle the stream's buffer boundaries.
        for (std::size_t i = 0; i < kLinesEach; ++i) {
          writer.push(numbered_line(t * kLinesEach + i, 20 + (i * 37) % 300));
        }
      });
    }
    pushers.clear();
    reader.join();
  }
  ASSERT_EQ(lines.size(), kThreads * kLinesEach);
  std::vector<std::optional<std::size_t>> last_of_thread(kThreads);
  for (const std::string& line : lines) {
    std::size_t number = std::stoul(line);
    std::size_t i = number % kLinesEach;
    ASSERT_EQ(line, numbered_line(number, 20 + (i * 37) % 300));
    std::optional<std::size_t>& last = last_of_thread[number / kLinesEach];
    if (last) {
      EXPECT_EQ(*last + 1, number) << "a thread's lines came out of order";
    }
    last = number;
  }
}

TEST(LineWriterTest, PushNeverWaitsForTheReaderButDrainDoes) {
  // 4 MB, written while nobody reads the pipe.
  constexpr std::size_t kLines = 4096;
  constexpr std::size_t kWidth = 1023;
  Pipe pipe;
  LineWriter writer(pipe.write_end());
  std::promise<void> pushed;
  std::future<void> pushed_future = pushed.get_future();
  std::promise<void> drained;
  std::future<void> drained_future = drained.get_future();
  std::jthread client([&] {
    for (std::size_t i = 0; i < kLines; ++i) writer.push(numbered_line(i, kWidth));
    pushed.set_value();
    writer.drain();
    drained.set_value();
  });

  EXPECT_EQ(pushed_future.wait_for(kHangDeadline), std::future_status::ready)
      << "push waited for the output";
  // The pipe cannot hold all of it, so the writer is still writing.
  EXPECT_NE(drained_future.wait_for(std::chrono::seconds(0)), std::future_status::ready);

  // Reading unblocks the writer (and a push stuck on output, were there one).
  std::vector<std::string> lines = pipe.read_lines(kLines);
  drained_future.wait();
  ASSERT_EQ(lines.size(), kLines);
  for (std::size_t i = 0; i < kLines; ++i) ASSERT_EQ(lines[i], numbered_line(i, kWidth));
}

TEST(LineWriterTest, DestroyingTheWriterWritesWhatIsQueued) {
  Pipe pipe;
  {
    LineWriter writer(pipe.write_end());
    for (std::size_t i = 0; i < 100; ++i) writer.push(numbered_line(i, 10));
  }
  std::vector<std::string> lines = pipe.read_lines(100);
  ASSERT_EQ(lines.size(), 100u);
  EXPECT_EQ(lines.back(), numbered_line(99, 10));
}

TEST(LineWriterTest, AFailedOutputDropsLinesAndDrainStillReturns) {
  FilePtr full(std::fopen("/dev/full", "w"));
  ASSERT_NE(full, nullptr);
  LineWriter writer(full.get());
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < 100; ++i) writer.push(numbered_line(i, 100));
    writer.drain();
  }
}

}  // namespace
}  // namespace vidora::headless
