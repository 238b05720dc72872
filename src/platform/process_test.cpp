#include "platform/process.h"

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

#include "test_support.h"

namespace vidora {
namespace {

using Args = std::vector<std::string>;

class ProcessTest : public ::testing::Test {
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

TEST_F(ProcessTest, ArgumentsArriveUnchangedWithoutAShell) {
  const std::string program =
      script("args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  const Args args = {
      "two words", "",    "double\"quote", "single'quote", "ação 日本",   "$HOME", "*",
      "a\\b",      ";ls", "`id`",          "  padded  ",   "line\nbreak", "-n"};
  std::string expected;
  for (const std::string& arg : args) expected += "[" + arg + "]\n";
  CapturedRun captured = run(program, args);
  EXPECT_EQ(captured.exit_code, 0);
  EXPECT_EQ(captured.output, expected);
  EXPECT_EQ(captured.error, "");
}

TEST_F(ProcessTest, EchoGetsEachArgumentAsOne) {
  CapturedRun captured = run("/bin/echo", {"a  b", "", "c"});
  EXPECT_EQ(captured.output, "a  b  c\n");
}

TEST_F(ProcessTest, NoArgumentsAtAll) {
  CapturedRun captured = run(script("count.sh", "echo $#\n"), {});
  EXPECT_EQ(captured.output, "0\n");
}

TEST_F(ProcessTest, EmptyStandardInputEndsAtOnce) {
  CapturedRun captured = run("/bin/cat", {});
  EXPECT_EQ(captured.exit_code, 0);
  EXPECT_EQ(captured.output, "");
}

TEST_F(ProcessTest, ClosedStandardInputCannotBeRead) {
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

TEST_F(ProcessTest, BigOutputOnBothStreamsDoesNotStall) {
  // Megabytes on stderr first, then stdout, then stderr again: a reader that
  // drains one pipe before the other leaves the child blocked on a full pipe.
  const std::string program = script("noisy.sh",
                                     "head -c 3000000 /dev/zero | tr '\\0' e >&2\n"
                                     "head -c 3000000 /dev/zero | tr '\\0' o\n"
                                     "head -c 1000 /dev/zero | tr '\\0' e >&2\n"
                                     "exit 4\n");
  CapturedRun captured = run(program, {});
  EXPECT_EQ(captured.exit_code, 4);
  EXPECT_EQ(captured.output, std::string(3000000, 'o'));
  EXPECT_EQ(captured.error, std::string(3001000, 'e'));
}

TEST_F(ProcessTest, CollectOutputKeepsTheStreamsApart) {
  ProcessOptions options;
  options.output = OutputMode::kPipe;
  options.error = OutputMode::kPipe;
  auto process =
      Process::start(script("both.sh", "echo out1; echo err1 >&2; echo out2\n"), {}, options);
  ASSERT_TRUE(process);
  std::string output, error;
  ASSERT_TRUE(process->collect_output(output, error));
  EXPECT_EQ(output, "out1\nout2\n");
  EXPECT_EQ(error, "err1\n");
  EXPECT_EQ(process->wait(), 0);
}

TEST_F(ProcessTest, DiscardedStreamIsNotCollected) {
  ProcessOptions options;
  options.output = OutputMode::kDiscard;
  options.error = OutputMode::kPipe;
  auto process = Process::start(script("split.sh", "echo out; echo err >&2\n"), {}, options);
  ASSERT_TRUE(process);
  EXPECT_FALSE(process->take_output().is_open());
  std::string output, error;
  ASSERT_TRUE(process->collect_output(output, error));
  EXPECT_EQ(output, "");
  EXPECT_EQ(error, "err\n");
  EXPECT_EQ(process->wait(), 0);
}

struct ExitCase {
  std::string body;
  int exit_code;
};

TEST_F(ProcessTest, ExitStatuses) {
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

TEST_F(ProcessTest, StartFailuresCarryTheSystemText) {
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

TEST_F(ProcessTest, BareNameIsFoundOnThePath) {
  CapturedRun captured = run("echo", {"found"});
  EXPECT_EQ(captured.exit_code, 0);
  EXPECT_EQ(captured.output, "found\n");
}

TEST_F(ProcessTest, TerminateEndsASleepingChild) {
  auto process = Process::start("/bin/sleep", Args{"30"}, ProcessOptions{});
  ASSERT_TRUE(process);
  process->terminate();
  EXPECT_EQ(process->wait(), 128 + SIGKILL);
}

TEST_F(ProcessTest, WaitAgainGivesTheSameStatusAndTerminateAfterwardsIsHarmless) {
  auto process = Process::start(script("five.sh", "exit 5\n"), {}, ProcessOptions{});
  ASSERT_TRUE(process);
  EXPECT_EQ(process->wait(), 5);
  process->terminate();
  EXPECT_EQ(process->wait(), 5);
}

TEST_F(ProcessTest, TerminateWhileAnotherThreadReadsEndsTheRead) {
  auto process =
      Process::start(script("ready.sh", "echo ready\nexec sleep 30\n"), {}, piped_output());
  ASSERT_TRUE(process);
  LineReader reader(process->take_output());
  std::string line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "ready\n");
  std::jthread reading([&reader] {
    std::string rest;
    EXPECT_FALSE(reader.read_line(rest));
  });
  process->terminate();
  reading.join();
  EXPECT_EQ(process->wait(), 128 + SIGKILL);
}

// A child started while another child's pipe is open must not hold that
// pipe: the first child's reader then sees the end as soon as it ends.
TEST_F(ProcessTest, PipesAreNotInheritedByOtherChildren) {
  const std::string program = script("a.sh", "echo ready\nexec sleep 30\n");
  auto first = Process::start(program, {}, piped_output());
  ASSERT_TRUE(first);
  LineReader reader(first->take_output());
  std::string line;
  ASSERT_TRUE(reader.read_line(line));

  ProcessOptions other_options;
  other_options.output = OutputMode::kPipe;
  other_options.error = OutputMode::kPipe;
  auto second = Process::start("/bin/sleep", Args{"20"}, other_options);
  ASSERT_TRUE(second);

  first->terminate();
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_EQ(first->wait(), 128 + SIGKILL);
  // Had the second child kept the pipe open, the read above would only have
  // ended with its natural exit (status 0), not with this kill.
  second->terminate();
  EXPECT_EQ(second->wait(), 128 + SIGKILL);
}

// The same from two threads at once: pipes created on one thread while the
// other starts children must never leak into those children.
TEST_F(ProcessTest, PipesAreNotInheritedWhileThreadsStartChildren) {
  std::vector<Process> sleepers;
  std::jthread starting([&sleepers] {
    for (int i = 0; i < 16; ++i) {
      auto sleeper = Process::start("/bin/sleep", Args{"20"}, ProcessOptions{});
      ASSERT_TRUE(sleeper);
      sleepers.push_back(std::move(*sleeper));
    }
  });
  for (int i = 0; i < 30; ++i) {
    CapturedRun captured = run("/bin/echo", {"hello"});
    EXPECT_EQ(captured.output, "hello\n");
  }
  starting.join();
  for (Process& sleeper : sleepers) {
    sleeper.terminate();
    EXPECT_EQ(sleeper.wait(), 128 + SIGKILL);
  }
}

TEST_F(ProcessTest, ChildStartsWithNoBlockedOrIgnoredSignals) {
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

TEST_F(ProcessTest, TakenPipeIsGoneFromTheProcess) {
  auto process = Process::start("/bin/echo", Args{"x"}, piped_output());
  ASSERT_TRUE(process);
  EXPECT_FALSE(process->take_error().is_open());
  PipeReader output = process->take_output();
  EXPECT_TRUE(output.is_open());
  EXPECT_FALSE(process->take_output().is_open());
  char buffer[16];
  auto count = output.read(buffer, sizeof buffer);
  ASSERT_TRUE(count);
  EXPECT_EQ(std::string(buffer, *count), "x\n");
  EXPECT_EQ(process->wait(), 0);
  EXPECT_EQ(output.read(buffer, sizeof buffer), 0u);
  PipeReader empty;
  EXPECT_FALSE(empty.is_open());
  EXPECT_EQ(empty.read(buffer, sizeof buffer), 0u);
}

struct LineCase {
  std::string name;
  std::string printed;  // printf format, so the exact bytes are written
  std::vector<std::string> lines;
};

TEST_F(ProcessTest, LineReaderSplitsLines) {
  const std::string long_line(20000, 'x');
  const std::vector<LineCase> cases = {
      {"plain", "one\\ntwo\\n", {"one\n", "two\n"}},
      {"crlf kept", "a\\r\\nb\\r\\n", {"a\r\n", "b\r\n"}},
      {"last without newline", "one\\nlast", {"one\n", "last"}},
      {"empty lines", "\\n\\nx\\n", {"\n", "\n", "x\n"}},
      {"nothing", "", {}},
      {"lone cr is not a line end", "a\\rb\\n", {"a\rb\n"}},
      {"longer than the buffer", long_line + "\\nend", {long_line + "\n", "end"}},
  };
  for (const LineCase& c : cases) {
    auto process = Process::start("/usr/bin/printf", Args{c.printed}, piped_output());
    ASSERT_TRUE(process) << c.name;
    LineReader reader(process->take_output());
    std::vector<std::string> lines;
    for (std::string line; reader.read_line(line);) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.name;
    std::string after;
    EXPECT_FALSE(reader.read_line(after)) << c.name;
    EXPECT_EQ(after, "") << c.name;
    EXPECT_EQ(process->wait(), 0) << c.name;
  }
}

TEST_F(ProcessTest, LineReaderWithoutAPipeEndsAtOnce) {
  LineReader reader{PipeReader()};
  std::string line = "stale";
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_EQ(line, "");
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
TEST_F(ProcessTest, ChildLifetimeWhenTheProgramIsKilled) {
  struct LifetimeCase {
    std::string lifetime;  // hold_child's word for it
    bool ends_with_program;
  };
  for (const LifetimeCase& c : {LifetimeCase{"ends", true}, LifetimeCase{"outlives", false}}) {
    SCOPED_TRACE(c.lifetime);
    AdoptedOrphans adopted;
    auto holder =
        Process::start(VIDORA_HOLD_CHILD,
                       Args{c.lifetime, "/bin/sh", "-c", "echo $$; exec sleep 30"}, piped_output());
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

TEST_F(ProcessTest, StandardStreamsCanBeClosedInTheParent) {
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

TEST_F(ProcessTest, SpawnDetachedDoesNotWait) {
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

TEST_F(ProcessTest, SpawnDetachedReportsAMissingProgram) {
  auto spawned = spawn_detached((dir_ / "missing").string(), {}, ProcessOptions{});
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error().text(), "No such file or directory (os error 2)");
}

TEST_F(ProcessTest, ProcessCanBeMovedBeforeWaiting) {
  auto seven = Process::start(script("seven.sh", "exit 7\n"), {}, ProcessOptions{});
  auto eight = Process::start(script("eight.sh", "exit 8\n"), {}, ProcessOptions{});
  ASSERT_TRUE(seven);
  ASSERT_TRUE(eight);
  Process moved = std::move(*seven);
  EXPECT_EQ(moved.wait(), 7);
  // Assigning over a child that was never waited for leaves that child to
  // the background reaping; the Process now answers for the new one.
  auto unwaited = Process::start(script("zero.sh", "exit 0\n"), {}, ProcessOptions{});
  ASSERT_TRUE(unwaited);
  Process held = std::move(*unwaited);
  held = std::move(*eight);
  EXPECT_EQ(held.wait(), 8);
}

}  // namespace
}  // namespace vidora
