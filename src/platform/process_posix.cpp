// POSIX processes: posix_spawn with explicit file actions, pipes made
// close-on-exec, and poll() to drain two pipes side by side.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/process.h"

extern char** environ;

namespace vidora {
namespace {

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read_end;
  Fd write_end;
};

std::expected<Pipe, SystemError> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(last_system_error());
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// posix_spawn_file_actions_t with RAII.
class FileActions {
 public:
  FileActions() { ::posix_spawn_file_actions_init(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// posix_spawnattr_t with RAII. The child starts with no blocked signals and
// SIGPIPE at its default action, whatever the starting thread blocks or the
// process ignores: a tool that inherited an ignored SIGPIPE or a blocked
// SIGTERM would not end the way it is meant to.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes_, &defaults);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// The exit status as the process layer reports it.
int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

}  // namespace

struct PipeReader::Impl {
  Fd fd;
};

PipeReader::PipeReader() = default;
PipeReader::PipeReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PipeReader::PipeReader(PipeReader&&) noexcept = default;
PipeReader& PipeReader::operator=(PipeReader&&) noexcept = default;
PipeReader::~PipeReader() = default;

bool PipeReader::is_open() const { return impl_ && impl_->fd.valid(); }

std::expected<std::size_t, SystemError> PipeReader::read(char* buffer, std::size_t size) {
  if (!is_open()) return 0;
  while (true) {
    ssize_t count = ::read(impl_->fd.get(), buffer, size);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
}

struct Process::Impl {
  pid_t pid = -1;
  Fd output;
  Fd error;
  // Held while the child is reaped, so that terminate never signals a pid
  // that the system may already have given to another process.
  std::mutex mutex;
  bool waited = false;           // guarded by mutex
  std::optional<int> exit_code;  // set once the child has been reaped
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    // The child held so far is handed to a temporary whose destructor reaps
    // it, as if this Process had been destroyed.
    Process previous(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

Process::~Process() {
  if (!impl_ || impl_->waited) return;
  // The child keeps running; collect its exit status when it ends so that it
  // does not linger as a zombie. Detached: it lives as long as the child.
  std::thread([pid = impl_->pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

std::expected<Process, SystemError> Process::start(const std::string& program,
                                                   std::span<const std::string> args,
                                                   const ProcessOptions& options) {
  FileActions actions;
  Pipe output_pipe, error_pipe;
  switch (options.input) {
    case InputMode::kEmpty:
      ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      break;
    case InputMode::kClosed:
      ::posix_spawn_file_actions_addclose(actions.get(), STDIN_FILENO);
      break;
    case InputMode::kInherit:
    case InputMode::kInvalid:
      break;
  }
  auto route = [&](OutputMode mode, int target, Pipe& pipe) -> std::expected<void, SystemError> {
    switch (mode) {
      case OutputMode::kPipe: {
        auto made = make_pipe();
        if (!made) return std::unexpected(made.error());
        pipe = std::move(*made);
        ::posix_spawn_file_actions_adddup2(actions.get(), pipe.write_end.get(), target);
        break;
      }
      case OutputMode::kDiscard:
        ::posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", O_WRONLY, 0);
        break;
      case OutputMode::kInherit:
      case OutputMode::kInvalid:
        break;
    }
    return {};
  };
  if (auto routed = route(options.output, STDOUT_FILENO, output_pipe); !routed) {
    return std::unexpected(routed.error());
  }
  if (auto routed = route(options.error, STDERR_FILENO, error_pipe); !routed) {
    return std::unexpected(routed.error());
  }

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  pid_t pid;
  bool search_path = program.find('/') == std::string::npos;
  int rc = search_path ? ::posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(),
                                        argv.data(), environ)
                       : ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(),
                                       argv.data(), environ);
  if (rc != 0) return std::unexpected(SystemError{rc});

  auto impl = std::make_unique<Impl>();
  impl->pid = pid;
  impl->output = std::move(output_pipe.read_end);
  impl->error = std::move(error_pipe.read_end);
  return Process(std::move(impl));
}

PipeReader Process::take_output() {
  auto reader = std::make_unique<PipeReader::Impl>();
  reader->fd = std::move(impl_->output);
  return PipeReader(std::move(reader));
}

PipeReader Process::take_error() {
  auto reader = std::make_unique<PipeReader::Impl>();
  reader->fd = std::move(impl_->error);
  return PipeReader(std::move(reader));
}

std::expected<void, SystemError> Process::collect_output(std::string& output, std::string& error) {
  struct Stream {
    Fd* fd;
    std::string* text;
  };
  Stream streams[2] = {{&impl_->output, &output}, {&impl_->error, &error}};
  char buffer[65536];
  while (true) {
    pollfd fds[2];
    Stream* open_streams[2];
    nfds_t count = 0;
    for (Stream& stream : streams) {
      if (!stream.fd->valid()) continue;
      fds[count] = {stream.fd->get(), POLLIN, 0};
      open_streams[count++] = &stream;
    }
    if (count == 0) return {};
    if (::poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_system_error());
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        open_streams[i]->text->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        open_streams[i]->fd->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        return std::unexpected(last_system_error());
      }
    }
  }
}

std::expected<int, SystemError> Process::wait() {
  if (impl_->exit_code) return *impl_->exit_code;
  // Wait for the end without reaping, then reap under the lock: until then
  // the pid stays ours and a concurrent terminate cannot hit a stranger.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(impl_->pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
  std::lock_guard lock(impl_->mutex);
  int status = 0;
  while (::waitpid(impl_->pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
  impl_->waited = true;
  impl_->exit_code = exit_code_of(status);
  return *impl_->exit_code;
}

void Process::terminate() {
  std::lock_guard lock(impl_->mutex);
  // After wait() the pid may belong to another process.
  if (!impl_->waited) ::kill(impl_->pid, SIGKILL);
}

}  // namespace vidora
