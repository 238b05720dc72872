#include "stand_in_pipes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vidora::testing {
namespace {

void make_fifo(const std::filesystem::path& path) {
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << "cannot make the pipe " << path;
}

}  // namespace

SignalPipe::SignalPipe(std::filesystem::path path) : path_(std::move(path)) {
  make_fifo(path_);
  // Opened for reading and writing, a pipe never waits for the other side,
  // and it never reaches its end while the test holds it.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd_, 0) << "cannot open the pipe " << path_;
}

SignalPipe::~SignalPipe() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> SignalPipe::await_line(std::chrono::steady_clock::time_point deadline) {
  while (true) {
    if (std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (fd_ < 0 || left.count() <= 0) return std::nullopt;
    pollfd watched{fd_, POLLIN, 0};
    int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    char buffer[512];
    ssize_t count = ::read(fd_, buffer, sizeof buffer);
    if (count > 0) pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

Gate::Gate(std::filesystem::path path) : path_(std::move(path)) { make_fifo(path_); }

Gate::~Gate() {
  if (fd_ >= 0) ::close(fd_);
}

void Gate::open() {
  if (fd_ >= 0) return;
  // A writing end lets every reader's open through; reading and writing,
  // the open itself never waits for a reader.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(fd_, 0) << "cannot open the gate " << path_;
}

}  // namespace vidora::testing
