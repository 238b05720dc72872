// The process layer's behaviour on every system, shown with scripted_child,
// a test program that does what its arguments say.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vidora {
namespace {

using Args = std::vector<std::string>;

// What wait() reports for a child that terminate() ended.
#ifdef _WIN32
constexpr int kTerminatedStatus = 1;
#else
constexpr int kTerminatedStatus = 128 + 9;
#endif

const std::string kChild = VIDORA_SCRIPTED_CHILD;

CapturedRun run(const Args& actions) {
  auto captured = run_and_capture(kChild, actions);
  EXPECT_TRUE(captured) << (captured ? "" : captured.error().text());
  return captured ? *captured : CapturedRun{-1, {}, {}};
}

ProcessOptions piped_output() {
  ProcessOptions options;
  options.output = OutputMode::kPipe;
  return options;
}

ProcessOptions both_piped() {
  ProcessOptions options;
  options.output = OutputMode::kPipe;
  options.error = OutputMode::kPipe;
  return options;
}

// Whatever the system's command line does to spaces, quotes and
// backslashes, each argument must arrive as one, byte for byte.
TEST(Process, ArgumentsArriveUnchangedWithoutAShell) {
  const std::vector<Args> cases = {
      {},
      {""},
      {"", ""},
      {"two words", "double\"quote", "single'quote", "ação 日本", "$HOME", "%PATH%", "*"},
      {"a\\b", "trailing\\", "trailing\\\\", "\\\\server\\share\\", "quote\\\"after", "\\\"",
       "\\\\\"", "\"", "\"\""},
      {";ls", "`id`", "&", "|", "^", "<in", ">out", "  padded  ", "\ttab", "line\nbreak", "-n"},
      {"C:\\Program Files\\Tools\\", "D:\\Vídeos\\clip \"final\".mp4"},
  };
  for (const Args& args : cases) {
    std::string expected;
    for (const std::string& arg : args) expected += "[" + arg + "]\n";
    Args actions = {"args"};
    actions.insert(actions.end(), args.begin(), args.end());
    CapturedRun captured = run(actions);
    EXPECT_EQ(captured.exit_code, 0);
    EXPECT_EQ(captured.output, expected);
    EXPECT_EQ(captured.error, "");
  }
}

TEST(Process, StandardInputModes) {
  struct Case {
    InputMode input;
    std::string read;
  };
  for (const Case& c : {Case{InputMode::kEmpty, "empty"}, Case{InputMode::kClosed, "unreadable"}}) {
    ProcessOptions options = piped_output();
    options.input = c.input;
    auto process = Process::start(kChild, Args{"stdin"}, options);
    ASSERT_TRUE(process) << c.read;
    std::string output, error;
    ASSERT_TRUE(process->collect_output(output, error));
    EXPECT_EQ(output, c.read);
    EXPECT_EQ(process->wait(), 0) << c.read;
  }
}

TEST(Process, BigOutputOnBothStreamsDoesNotStall) {
  // Megabytes on stderr first, then stdout, then stderr again: a reader that
  // drains one pipe before the other leaves the child blocked on a full pipe.
  CapturedRun captured =
      run({"err-bytes:3000000", "out-bytes:3000000", "err-bytes:1000", "exit:4"});
  EXPECT_EQ(captured.exit_code, 4);
  EXPECT_EQ(captured.output, std::string(3000000, 'o'));
  EXPECT_EQ(captured.error, std::string(3001000, 'e'));
}

TEST(Process, CollectOutputKeepsTheStreamsApart) {
  auto process =
      Process::start(kChild, Args{"out:out1\n", "err:err1\n", "out:out2\n"}, both_piped());
  ASSERT_TRUE(process);
  std::string output, error;
  ASSERT_TRUE(process->collect_output(output, error));
  EXPECT_EQ(output, "out1\nout2\n");
  EXPECT_EQ(error, "err1\n");
  EXPECT_EQ(process->wait(), 0);
}

TEST(Process, DiscardedStreamIsNotCollected) {
  ProcessOptions options;
  options.output = OutputMode::kDiscard;
  options.error = OutputMode::kPipe;
  auto process = Process::start(kChild, Args{"out:out\n", "err:err\n"}, options);
  ASSERT_TRUE(process);
  EXPECT_FALSE(process->take_output().is_open());
  std::string output, error;
  ASSERT_TRUE(process->collect_output(output, error));
  EXPECT_EQ(output, "");
  EXPECT_EQ(error, "err\n");
  EXPECT_EQ(process->wait(), 0);
}

TEST(Process, ExitStatuses) {
  for (int code : {0, 1, 3, 127, 255}) {
    EXPECT_EQ(run({"exit:" + std::to_string(code)}).exit_code, code);
  }
}

TEST(Process, AMissingProgramIsAFailureToStart) {
  // Error code 2 is "not found" on both systems.
  const std::string missing = kChild + "-missing";
  auto process = Process::start(missing, {}, ProcessOptions{});
  ASSERT_FALSE(process);
  EXPECT_EQ(process.error().code, 2) << process.error().text();
  auto captured = run_and_capture(missing, {});
  ASSERT_FALSE(captured);
  EXPECT_EQ(captured.error().code, 2);
  auto spawned = spawn_detached(missing, {}, ProcessOptions{});
  ASSERT_FALSE(spawned);
  EXPECT_EQ(spawned.error().code, 2);
}

TEST(Process, TerminateEndsAHoldingChild) {
  auto process = Process::start(kChild, Args{"hold"}, ProcessOptions{});
  ASSERT_TRUE(process);
  process->terminate();
  EXPECT_EQ(process->wait(), kTerminatedStatus);
}

TEST(Process, WaitAgainGivesTheSameStatusAndTerminateAfterwardsIsHarmless) {
  auto process = Process::start(kChild, Args{"exit:5"}, ProcessOptions{});
  ASSERT_TRUE(process);
  EXPECT_EQ(process->wait(), 5);
  process->terminate();
  EXPECT_EQ(process->wait(), 5);
}

TEST(Process, TerminateWhileAnotherThreadReadsEndsTheRead) {
  auto process = Process::start(kChild, Args{"out:ready\n", "hold"}, piped_output());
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
  EXPECT_EQ(process->wait(), kTerminatedStatus);
}

// A child started while another child's pipe is open must not hold that
// pipe: the first child's reader then sees the end as soon as it ends.
TEST(Process, PipesAreNotInheritedByOtherChildren) {
  auto first = Process::start(kChild, Args{"out:ready\n", "hold"}, piped_output());
  ASSERT_TRUE(first);
  LineReader reader(first->take_output());
  std::string line;
  ASSERT_TRUE(reader.read_line(line));

  auto second = Process::start(kChild, Args{"hold"}, both_piped());
  ASSERT_TRUE(second);

  first->terminate();
  // Had the second child kept the pipe open, this read would never end.
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_EQ(first->wait(), kTerminatedStatus);
  second->terminate();
  EXPECT_EQ(second->wait(), kTerminatedStatus);
}

// The same from two threads at once: pipes created on one thread while the
// other starts children must never leak into those children.
TEST(Process, PipesAreNotInheritedWhileThreadsStartChildren) {
  std::vector<Process> holders;
  std::jthread starting([&holders] {
    for (int i = 0; i < 16; ++i) {
      auto holder = Process::start(kChild, Args{"hold"}, ProcessOptions{});
      ASSERT_TRUE(holder);
      holders.push_back(std::move(*holder));
    }
  });
  for (int i = 0; i < 30; ++i) {
    CapturedRun captured = run({"out:hello\n"});
    EXPECT_EQ(captured.output, "hello\n");
  }
  starting.join();
  for (Process& holder : holders) {
    holder.terminate();
    EXPECT_EQ(holder.wait(), kTerminatedStatus);
  }
}

TEST(Process, TakenPipeIsGoneFromTheProcess) {
  auto process = Process::start(kChild, Args{"out:x\n"}, piped_output());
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
  std::string printed;  // the exact bytes the child writes
  std::vector<std::string> lines;
};

TEST(Process, LineReaderSplitsLines) {
  const std::string long_line(20000, 'x');
  const std::vector<LineCase> cases = {
      {"plain", "one\ntwo\n", {"one\n", "two\n"}},
      {"crlf kept", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
      {"last without newline", "one\nlast", {"one\n", "last"}},
      {"empty lines", "\n\nx\n", {"\n", "\n", "x\n"}},
      {"nothing", "", {}},
      {"lone cr is not a line end", "a\rb\n", {"a\rb\n"}},
      {"longer than the buffer", long_line + "\nend", {long_line + "\n", "end"}},
  };
  for (const LineCase& c : cases) {
    auto process = Process::start(kChild, Args{"out:" + c.printed}, piped_output());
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

TEST(Process, LineReaderWithoutAPipeEndsAtOnce) {
  LineReader reader{PipeReader()};
  std::string line = "stale";
  EXPECT_FALSE(reader.read_line(line));
  EXPECT_EQ(line, "");
}

TEST(Process, ProcessCanBeMovedBeforeWaiting) {
  auto seven = Process::start(kChild, Args{"exit:7"}, ProcessOptions{});
  auto eight = Process::start(kChild, Args{"exit:8"}, ProcessOptions{});
  ASSERT_TRUE(seven);
  ASSERT_TRUE(eight);
  Process moved = std::move(*seven);
  EXPECT_EQ(moved.wait(), 7);
  // Assigning over a child that was never waited for leaves that child to
  // the background; the Process now answers for the new one.
  auto unwaited = Process::start(kChild, Args{"exit:0"}, ProcessOptions{});
  ASSERT_TRUE(unwaited);
  Process held = std::move(*unwaited);
  held = std::move(*eight);
  EXPECT_EQ(held.wait(), 8);
}

}  // namespace
}  // namespace vidora
