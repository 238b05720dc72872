// The process layer on Windows: job objects, which tie a child's own
// children to it and the media tools to the program, and console windows.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/process.h"

namespace vidora {
namespace {

using Args = std::vector<std::string>;

const std::string kChild = VIDORA_SCRIPTED_CHILD;
// Long enough for a loaded machine; a wait this long means the process was
// not going to end.
constexpr DWORD kGenerousWaitMs = 60000;

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// A process that is not the test's own child, by its id: the child of a
// child. Opened while it is known to run, so the id cannot have been reused.
UniqueHandle open_process(const std::string& pid_line) {
  const DWORD pid = static_cast<DWORD>(std::stoul(pid_line));
  return UniqueHandle(::OpenProcess(
      SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
}

bool ends_soon(HANDLE process) {
  return ::WaitForSingleObject(process, kGenerousWaitMs) == WAIT_OBJECT_0;
}

bool still_runs(HANDLE process) { return ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }

ProcessOptions piped_output() {
  ProcessOptions options;
  options.output = OutputMode::kPipe;
  return options;
}

// Starts scripted_child with `actions`, whose first line is the id of a
// child it started; returns both.
struct Family {
  Process parent;
  UniqueHandle child;
};

std::optional<Family> start_family(const Args& actions) {
  auto parent = Process::start(kChild, actions, piped_output());
  EXPECT_TRUE(parent) << (parent ? "" : parent.error().text());
  if (!parent) return std::nullopt;
  LineReader reader(parent->take_output());
  std::string line;
  EXPECT_TRUE(reader.read_line(line)) << "no child was started";
  if (line.empty()) return std::nullopt;
  UniqueHandle child = open_process(line);
  EXPECT_TRUE(child) << "cannot open the child " << line;
  if (!child) return std::nullopt;
  return Family{std::move(*parent), std::move(child)};
}

// Ending a media tool must end what it started as well, however that was
// started: a tool's helper left running would hold the files open.
TEST(WindowsProcess, TerminateEndsEverythingTheChildStarted) {
  for (const std::string start : {"spawn-ends", "spawn-outlives", "detach"}) {
    SCOPED_TRACE(start);
    std::optional<Family> family = start_family({start, "hold"});
    ASSERT_TRUE(family);
    family->parent.terminate();
    EXPECT_EQ(family->parent.wait(), 1);
    EXPECT_TRUE(ends_soon(family->child.get()));
    ::TerminateProcess(family->child.get(), 1);
  }
}

// A program killed outright runs no clean-up of its own: its media tools must
// still end with it, while what it opened for the user stays.
TEST(WindowsProcess, ChildLifetimeWhenTheProgramIsKilled) {
  struct Case {
    std::string start;
    bool ends_with_program;
  };
  const std::vector<Case> cases = {
      {"spawn-ends", true},
      {"spawn-outlives", false},
      {"detach", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    std::optional<Family> family = start_family({c.start, "die"});
    ASSERT_TRUE(family);
    ASSERT_EQ(family->parent.wait(), 9);
    if (c.ends_with_program) {
      EXPECT_TRUE(ends_soon(family->child.get()));
    } else {
      EXPECT_TRUE(still_runs(family->child.get()));
    }
    ::TerminateProcess(family->child.get(), 1);
  }
}

// A Process dropped before its child ends leaves the child running, though
// closing the child's job would end it.
TEST(WindowsProcess, DroppingAnUnwaitedProcessLeavesTheChildRunning) {
  UniqueHandle child;
  PipeReader output;
  {
    auto process = Process::start(kChild, Args{"pid", "hold"}, piped_output());
    ASSERT_TRUE(process);
    output = process->take_output();
  }
  LineReader reader(std::move(output));
  std::string line;
  ASSERT_TRUE(reader.read_line(line));
  child = open_process(line);
  ASSERT_TRUE(child);
  EXPECT_TRUE(still_runs(child.get()));
  ::TerminateProcess(child.get(), 1);
  EXPECT_TRUE(ends_soon(child.get()));
}

TEST(WindowsProcess, MediaToolsStartWithoutAConsoleWindow) {
  auto captured = run_and_capture(kChild, Args{"console"});
  ASSERT_TRUE(captured) << captured.error().text();
  EXPECT_EQ(captured->output, "none");
}

// A child may share the program's standard streams (the preview copy's
// ffmpeg does), also when a windowed program has none: it gets the null
// device then, instead of failing to start.
TEST(WindowsProcess, AChildSharesTheStandardStreamsTheProgramHasOrNone) {
  ProcessOptions shared;
  shared.input = InputMode::kInherit;
  shared.output = OutputMode::kInherit;
  shared.error = OutputMode::kInherit;
  const Args actions = {"out:shared", "err:shared", "exit:7"};
  auto with_streams = Process::start(kChild, actions, shared);
  ASSERT_TRUE(with_streams) << with_streams.error().text();
  EXPECT_EQ(with_streams->wait().value_or(-1), 7);

  const DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  std::vector<HANDLE> saved;
  for (DWORD stream : kStreams) {
    saved.push_back(::GetStdHandle(stream));
    ::SetStdHandle(stream, nullptr);
  }
  auto without_streams = Process::start(kChild, actions, shared);
  for (std::size_t i = 0; i < saved.size(); ++i) ::SetStdHandle(kStreams[i], saved[i]);
  ASSERT_TRUE(without_streams) << without_streams.error().text();
  EXPECT_EQ(without_streams->wait().value_or(-1), 7);
}

}  // namespace
}  // namespace vidora
