// The process layer on POSIX systems: what only a shell, signals and the
// system's own programs show.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "test_support.h"

namespace vidora {
namespace {

using Args = std::vector<std::string>;

class PosixProcessTest : public ::testing::Test {
 protected:
  // A stand-in program: a /bin/sh script in the test's folder.
  std::string script(const std::string& name, const std::string& body) {
    return testing::write_script(dir_ / name, body).string();
  }

  CapturedRun run(const std::string& program, const Args& args) {
    auto captured = run_and_capture(program, args);
    EXPECT_TRUE(captured) << program << ": " << (captured ? "" : captured.error().text());
    return captured ? *captured : CapturedRun{-1, {}, {}};
  }

  static ProcessOptions piped_output() {
    ProcessOptions options;
    options.output = OutputMode::kPipe;
    return options;
  }

  testing::TempDir dir_;
};

TEST_F(PosixProcessTest, EchoGetsEachArgumentAsOne) {
  CapturedRun captured = run("/bin/echo", {"a  b", "", "c"});
  EXPECT_EQ(captured.output, "a  b  c\n");
}

TEST_F(PosixProcessTest, NoArgumentsAtAll) {
  CapturedRun captured = run(script("count.sh", "echo $#\n"), {});
  EXPECT_EQ(captured.output, "0\n");
}

TEST_F(PosixProcessTest, EmptyStandardInputEndsAtOnce) {
  CapturedRun captured = run("/bin/cat", {});
  EXPECT_EQ(captured.exit_code, 0);
  EXPECT_EQ(captured.output, "");
}

TEST_F(PosixProcessTest, ClosedStandardInputCannotBeRead) {
  ProcessOptions options;
  options.input = InputMode::kClosed;
  options.error = OutputMode::kPipe;
  auto process = Process::start("/bin/cat", {}, options);
  ASSERT_TRUE(process);
  std::string output, error;
  ASSERT_TRUE(process->collect_output(output, error));
  EXPECT_NE(error, "");
  EXPECT_EQ(process->wait(), 1);
}

struct ExitCase {
  std::string body;
  int exit_code;
};

TEST_F(PosixProcessTest, ExitStatuses) {
  const std::vector<ExitCase> cases = {
      {"exit 0\n", 0},
      {"exit 3\n", 3},
      {"exit 255\n", 255},
      {"kill -KILL $$\n", 128 + SIGKILL},
      {"kill -TERM $$\n", 128 + SIGTERM},
  };
  for (const ExitCase& c : cases) {
    EXPECT_EQ(run(script("exit.sh", c.body), {}).exit_code, c.exit_code) << c.body;
  }
}

TEST_F(PosixProcessTest, StartFailuresCarryTheSystemText) {
  testing::write_file(dir_ / "not-executable", "#!/bin/sh\n");
  struct StartFailure {
    std::string program;
    std::string text;
  };
  const std::vector<StartFailure> cases = {
      {(dir_ / "missing").string(), "No such file or directory (os error 2)"},
      {"vidora-no-such-program", "No such file or directory (os error 2)"},
      {(dir_ / "not-executable").string(), "Permission denied (os error 13)"},
  };
  for (const StartFailure& c : cases) {
    auto process = Process::start(c.program, {}, ProcessOptions{});
    ASSERT_FALSE(process) << c.program;
    EXPECT_EQ(process.error().text(), c.text) << c.program;
    auto captured = run_and_capture(c.program, {});
    ASSERT_FALSE(captured) << c.program;
    EXPECT_EQ(captured.error().text(), c.text) << c.program;
  }
}

TEST_F(PosixProcessTest, BareNameIsFoundOnThePath) {
  CapturedRun captured = run("echo", {"found"});
  EXPECT_EQ(captured.exit_code, 0);
  EXPECT_EQ(captured.output, "found\n");
}

TEST_F(PosixProcessTest, ChildStartsWithNoBlockedOrIgnoredSignals) {
  // A thread that blocks signals, in a process that ignores SIGPIPE, must not
  // hand either to the programs it starts.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  std::string status;
  std::jthread([&status, this] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    status = run("/bin/grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"}).output;
  }).join();
  ::sigaction(SIGPIPE, &previous, nullptr);
  // "SigBlk:\t<hex mask>\nSigIgn:\t<hex mask>\n", bit n-1 for signal n.
  const std::string blocked_prefix = "SigBlk:\t";
  const std::size_t ignored_at = status.find("SigIgn:\t");
  ASSERT_TRUE(status.starts_with(blocked_prefix)) << status;
  ASSERT_NE(ignored_at, std::string::npos) << status;
  EXPECT_EQ(std::stoull(status.substr(blocked_prefix.size()), nullptr, 16), 0u) << status;
  const unsigned long long ignored = std::stoull(status.substr(ignored_at + 8), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << status;
}

// Makes this process the adoptive parent of orphaned descendants while it
// lives, so that a test can wait for a grandchild whose parent it killed.
class AdoptedOrphans {
 public:
  AdoptedOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
  AdoptedOrphans(const AdoptedOrphans&) = delete;
  AdoptedOrphans& operator=(const AdoptedOrphans&) = delete;
  ~AdoptedOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// A program killed outright runs no clean-up of its own: its media tools must
// still end with it, while what it opened for the user stays.
TEST_F(PosixProcessTest, ChildLifetimeWhenTheProgramIsKilled) {
  struct LifetimeCase {
    std::string lifetime;  // hold_child's word for it
    bool ends_with_program;
  };
  for (const LifetimeCase& c : {LifetimeCase{"ends", true}, LifetimeCase{"outlives", false}}) {
    SCOPED_TRACE(c.lifetime);
    AdoptedOrphans adopted;
    // The holder plays the program, which is killed alone: started to
    // outlive this process, its terminate ends no group.
    ProcessOptions as_program = piped_output();
    as_program.lifetime = ChildLifetime::kOutlivesProgram;
    auto holder = Process::start(
        VIDORA_HOLD_CHILD, Args{c.lifetime, "/bin/sh", "-c", "echo $$; exec sleep 30"}, as_program);
    ASSERT_TRUE(holder);
    LineReader reader(holder->take_output());
    std::string line;
    ASSERT_TRUE(reader.read_line(line));
    const pid_t child = std::stoi(line);
    holder->terminate();
    ASSERT_EQ(holder->wait(), 128 + SIGKILL);
    // The holder is reaped, so its orphan has been handed to this process.
    int status = 0;
    if (c.ends_with_program) {
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
      EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child has ended";
      ::kill(child, SIGKILL);
      EXPECT_EQ(::waitpid(child, &status, 0), child);
    }
  }
}

// A terminated media tool takes what it started with it, so nothing it left
// behind keeps its pipes open; a child meant to outlive the program is ended
// alone.
TEST_F(PosixProcessTest, TerminateEndsWhatAMediaToolStarted) {
  struct GroupCase {
    ChildLifetime lifetime;
    bool grandchild_ends;
  };
  for (const GroupCase& c : {GroupCase{ChildLifetime::kEndsWithProgram, true},
                             GroupCase{ChildLifetime::kOutlivesProgram, false}}) {
    SCOPED_TRACE(c.grandchild_ends ? "ends with the program" : "outlives the program");
    AdoptedOrphans adopted;
    ProcessOptions options = piped_output();
    options.lifetime = c.lifetime;
    auto process = Process::start("/bin/sh", Args{"-c", "sleep 30 & echo $!; wait"}, options);
    ASSERT_TRUE(process);
    LineReader reader(process->take_output());
    std::string line;
    ASSERT_TRUE(reader.read_line(line));
    const pid_t grandchild = std::stoi(line);
    process->terminate();
    ASSERT_EQ(process->wait(), 128 + SIGKILL);
    int status = 0;
    if (c.grandchild_ends) {
      EXPECT_FALSE(reader.read_line(line)) << "the pipe is still open";
      ASSERT_EQ(::waitpid(grandchild, &status, 0), grandchild);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
      EXPECT_EQ(::waitpid(grandchild, &status, WNOHANG), 0) << "the grandchild has ended";
      ::kill(grandchild, SIGKILL);
      EXPECT_EQ(::waitpid(grandchild, &status, 0), grandchild);
    }
  }
}

TEST_F(PosixProcessTest, StandardStreamsCanBeClosedInTheParent) {
  // A parent started without standard output gets descriptor 1 back for the
  // first pipe it makes; the child's streams must still be the right ones.
  const std::string program = script("both.sh", "echo out\necho err >&2\n");
  std::string output, error;
  std::jthread([&] {
    int saved = ::dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    ProcessOptions options;
    options.output = OutputMode::kPipe;
    options.error = OutputMode::kPipe;
    auto process = Process::start(program, {}, options);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ASSERT_TRUE(process);
    ASSERT_TRUE(process->collect_output(output, error));
    EXPECT_EQ(process->wait(), 0);
  }).join();
  EXPECT_EQ(output, "out\n");
  EXPECT_EQ(error, "err\n");
}

TEST_F(PosixProcessTest, SpawnDetachedDoesNotWait) {
  // The child blocks until the test writes to its FIFO, which the test does
  // only after spawn_detached has returned.
  const std::string in = (dir_ / "in").string();
  const std::string out = (dir_ / "out").string();
  ASSERT_EQ(::mkfifo(in.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  const std::string program =
      script("detached.sh", "read line < \"$1\"\necho \"got $line\" > \"$2\"\n");
  ASSERT_TRUE(spawn_detached(program, Args{in, out}, ProcessOptions{}));

  int writer = ::open(in.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "hello\n", 6), 6);
  ::close(writer);
  int reader = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string answer;
  char buffer[64];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  EXPECT_EQ(answer, "got hello\n");
}

TEST_F(PosixProcessTest, SpawnDetachedReportsAMissingProgram) {
  auto spawned = spawn_detached((dir_ / "missing").string(), {}, ProcessOptions{});
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vidora
