// POSIX processes: fork and exec from a plan made before the fork, pipes
// made close-on-exec, and poll() to drain two pipes side by side.
//
// Not posix_spawn: it cannot ask for the parent-death signal, which is what
// ends the media tools when the program is killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/detached_thread.h"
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

// Keeps a descriptor clear of 0, 1 and 2, so that putting the child's
// standard streams in place can never overwrite a descriptor still needed
// (the parent may run with one of its own standard streams closed).
std::expected<Fd, SystemError> above_standard_streams(Fd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return std::unexpected(last_system_error());
  return Fd(moved);
}

std::expected<Fd, SystemError> open_null(int flags) {
  Fd fd(::open("/dev/null", flags | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(last_system_error());
  return above_standard_streams(std::move(fd));
}

// The programs to try, in order: the name itself when it has a directory
// part, otherwise the name in each folder of PATH (an empty entry meaning
// the current folder), as a shell would look it up.
std::vector<std::string> program_candidates(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  while (true) {
    std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    candidates.push_back((folder.empty() ? std::string(".") : std::string(folder)) + "/" + program);
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return candidates;
}

// Everything the child does between fork and exec, prepared by the parent:
// after fork in a threaded program only async-signal-safe calls are allowed,
// so the child allocates nothing and reads nothing but this.
struct ChildPlan {
  std::vector<std::string> candidates;
  std::vector<char*> argv;
  // The descriptor to become each standard stream, -1 to keep the parent's;
  // `close_input` closes standard input instead.
  int streams[3] = {-1, -1, -1};
  bool close_input = false;
  bool end_with_parent = false;
  // Leads a process group of its own, so that terminate ends what it started.
  bool own_group = false;
  pid_t parent = -1;
  int report_fd = -1;  // write end of the close-on-exec pipe for errno
};

[[noreturn]] void fail_in_child(const ChildPlan& plan, int code) {
  // The parent reads this errno; a successful exec closes the pipe instead.
  ssize_t ignored = ::write(plan.report_fd, &code, sizeof code);
  (void)ignored;
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan) {
#if defined(__linux__)
  if (plan.end_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(plan, errno);
    // The parent may have died before the signal was asked for; then the
    // signal never comes, and the child must not run on as an orphan.
    if (::getppid() != plan.parent) ::_exit(127);
  }
#endif
  if (plan.own_group && ::setpgid(0, 0) != 0) fail_in_child(plan, errno);
  for (int target = 0; target < 3; ++target) {
    if (plan.streams[target] >= 0 && ::dup2(plan.streams[target], target) < 0) {
      fail_in_child(plan, errno);
    }
  }
  if (plan.close_input) ::close(STDIN_FILENO);
  // The child starts with no blocked signals and SIGPIPE at its default
  // action, whatever the starting thread blocks or the process ignores: a
  // tool that inherited an ignored SIGPIPE or a blocked SIGTERM would not end
  // the way it is meant to.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int code = ENOENT;
  bool denied = false;
  for (const std::string& candidate : plan.candidates) {
    ::execve(candidate.c_str(), plan.argv.data(), environ);
    code = errno;
    // As a shell does: a candidate that is missing or not allowed leaves the
    // search going; any other failure ends it.
    if (code == EACCES) {
      denied = true;
    } else if (code != ENOENT && code != ENOTDIR) {
      break;
    }
  }
  fail_in_child(plan, denied && (code == ENOENT || code == ENOTDIR) ? EACCES : code);
}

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
  bool own_group = false;        // the child leads a process group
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
  // Without a thread the child stays a zombie until this process ends.
  static_cast<void>(start_detached_thread([pid = impl_->pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }));
}

std::expected<Process, SystemError> Process::start(const std::string& program,
                                                   std::span<const std::string> args,
                                                   const ProcessOptions& options) {
  ChildPlan plan;
  // Descriptors the child takes as its standard streams; closed in the
  // parent when this function returns.
  std::vector<Fd> lent;
  auto lend = [&](int target,
                  std::expected<Fd, SystemError> fd) -> std::expected<void, SystemError> {
    if (!fd) return std::unexpected(fd.error());
    plan.streams[target] = fd->get();
    lent.push_back(std::move(*fd));
    return {};
  };
  switch (options.input) {
    case InputMode::kEmpty:
      if (auto opened = lend(STDIN_FILENO, open_null(O_RDONLY)); !opened)
        return std::unexpected(opened.error());
      break;
    case InputMode::kClosed:
      plan.close_input = true;
      break;
    case InputMode::kInherit:
    case InputMode::kInvalid:
      break;
  }
  Fd parent_ends[3];
  for (auto [mode, target] :
       {std::pair{options.output, STDOUT_FILENO}, std::pair{options.error, STDERR_FILENO}}) {
    std::expected<void, SystemError> routed;
    switch (mode) {
      case OutputMode::kPipe: {
        auto pipe = make_pipe();
        if (!pipe) return std::unexpected(pipe.error());
        auto read_end = above_standard_streams(std::move(pipe->read_end));
        if (!read_end) return std::unexpected(read_end.error());
        parent_ends[target] = std::move(*read_end);
        routed = lend(target, above_standard_streams(std::move(pipe->write_end)));
        break;
      }
      case OutputMode::kDiscard:
        routed = lend(target, open_null(O_WRONLY));
        break;
      case OutputMode::kInherit:
      case OutputMode::kInvalid:
        break;
    }
    if (!routed) return std::unexpected(routed.error());
  }

  plan.candidates = program_candidates(program);
  plan.argv.reserve(args.size() + 2);
  plan.argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) plan.argv.push_back(const_cast<char*>(arg.c_str()));
  plan.argv.push_back(nullptr);
  plan.end_with_parent = options.lifetime != ChildLifetime::kOutlivesProgram;
  // A media tool's whole group ends with a terminate, as its job does on
  // Windows: a run that ends its child at once must not then wait for pipe
  // ends that something the child started still holds open. Children that
  // outlive the program stay in the program's group, as a user's terminal
  // expects of what it started.
  plan.own_group = plan.end_with_parent;
  plan.parent = ::getpid();
  auto report = make_pipe();
  if (!report) return std::unexpected(report.error());
  auto report_write = above_standard_streams(std::move(report->write_end));
  if (!report_write) return std::unexpected(report_write.error());
  plan.report_fd = report_write->get();

  // Every signal stays blocked from fork to exec, so that none of the
  // parent's handlers can run in the child; the child unblocks them itself.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  pid_t pid = ::fork();
  if (pid == 0) run_child(plan);
  int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return std::unexpected(SystemError{fork_error});

  // The pipe ends only once the child has exec'd (close-on-exec) or exited;
  // what it carries is the errno of a failed start.
  report_write->reset();
  lent.clear();
  int child_error = 0;
  std::size_t received = 0;
  while (received < sizeof child_error) {
    ssize_t n = ::read(report->read_end.get(), reinterpret_cast<char*>(&child_error) + received,
                       sizeof child_error - received);
    if (n > 0) {
      received += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  if (received == sizeof child_error) {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(SystemError{child_error});
  }

  auto impl = std::make_unique<Impl>();
  impl->pid = pid;
  impl->own_group = plan.own_group;
  impl->output = std::move(parent_ends[STDOUT_FILENO]);
  impl->error = std::move(parent_ends[STDERR_FILENO]);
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
  // After wait() the pid may belong to another process; before it, even a
  // child that has ended keeps its group's id from being given away.
  if (!impl_->waited) ::kill(impl_->own_group ? -impl_->pid : impl_->pid, SIGKILL);
}

}  // namespace vidora
