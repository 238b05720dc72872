// Child processes, started from a program and one argument per item.
//
// No shell is involved: arguments reach the child exactly as given. A program
// without a directory part is looked up on the system's PATH when it is
// started. Every pipe the parent keeps is close-on-exec, so one child never
// inherits another child's pipe ends (which would keep them from closing).
//
// Ownership and threads: a Process is move-only and owned by one thread.
// The pipe readers taken from it may be moved to other threads. `terminate`
// may be called while another thread reads a pipe. A Process destroyed
// without `wait` is reaped in the background.
//
// Lifetime: a child started with ChildLifetime::kEndsWithProgram is killed
// when the program ends, however it ends (a crash or SIGKILL included), so no
// encode runs on unseen into a file that nobody will finish. On Linux the
// system ties this to the thread that started the child, not to the whole
// process: start such a child on the thread that waits for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/system_error.h"

namespace vidora {

enum class InputMode { kInvalid, kEmpty, kInherit, kClosed };
enum class OutputMode { kInvalid, kPipe, kInherit, kDiscard };
/// Whether the child may open a console window (Windows: CREATE_NO_WINDOW
/// for kHidden; no flags for kDefault). POSIX has no such notion.
enum class ConsoleWindow { kInvalid, kHidden, kDefault };

/// Whether the child ends when the program (on Linux: the starting thread)
/// ends. The media tools end with it; the file manager and browser that the
/// program opens for the user do not.
enum class ChildLifetime { kInvalid, kEndsWithProgram, kOutlivesProgram };

struct ProcessOptions {
  InputMode input = InputMode::kEmpty;
  OutputMode output = OutputMode::kDiscard;
  OutputMode error = OutputMode::kDiscard;
  ConsoleWindow console = ConsoleWindow::kHidden;
  ChildLifetime lifetime = ChildLifetime::kEndsWithProgram;
};

/// The parent's end of a child's output pipe. Move-only.
class PipeReader {
 public:
  PipeReader();
  PipeReader(PipeReader&&) noexcept;
  PipeReader& operator=(PipeReader&&) noexcept;
  ~PipeReader();

  /// True when this reader holds a pipe.
  [[nodiscard]] bool is_open() const;
  /// Reads up to `size` bytes; 0 at end of stream.
  [[nodiscard]] std::expected<std::size_t, SystemError> read(char* buffer, std::size_t size);

  struct Impl;
  explicit PipeReader(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

/// Reads a pipe one line at a time through a buffer of 8192 bytes.
class LineReader {
 public:
  explicit LineReader(PipeReader pipe);
  /// The next line with its line end ("\n", or "\r\n"), or without one when
  /// the stream ends first. False at end of stream or on a read error.
  [[nodiscard]] bool read_line(std::string& line);

 private:
  PipeReader pipe_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
};

class Process {
 public:
  [[nodiscard]] static std::expected<Process, SystemError> start(const std::string& program,
                                                                 std::span<const std::string> args,
                                                                 const ProcessOptions& options);

  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();

  /// The pipes of OutputMode::kPipe streams; empty readers otherwise or
  /// when already taken.
  [[nodiscard]] PipeReader take_output();
  [[nodiscard]] PipeReader take_error();

  /// Reads both piped outputs side by side until both end, so that neither
  /// pipe can fill up and stall the child.
  [[nodiscard]] std::expected<void, SystemError> collect_output(std::string& output,
                                                                std::string& error);

  /// Waits for the child to end; its exit status (128 + the signal number
  /// when a signal ended it). Later calls give the same status again.
  [[nodiscard]] std::expected<int, SystemError> wait();
  /// Asks the system to end the child at once. Failures are ignored. What a
  /// child that ends with the program started ends with it: its process
  /// group on POSIX, its job on Windows.
  void terminate();

  struct Impl;

 private:
  explicit Process(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// Starts `program`, does not wait for it, and reports only whether it could
/// be started. The child outlives the program whatever `options.lifetime`
/// says: nobody is left to wait for it.
[[nodiscard]] std::expected<void, SystemError> spawn_detached(const std::string& program,
                                                              std::span<const std::string> args,
                                                              const ProcessOptions& options);

struct CapturedRun {
  int exit_code = 0;
  std::string output;
  std::string error;
  /// True when the run was ended by its time limit or its stop rather than
  /// by itself: its output may then stop anywhere, and its status is that
  /// of a killed child whatever the child would have said.
  bool cut_short = false;
};

/// Runs `program` with an empty standard input and both outputs captured in
/// full, and waits for it. No time limit.
[[nodiscard]] std::expected<CapturedRun, SystemError> run_and_capture(
    const std::string& program, std::span<const std::string> args);

/// The same for a child that might never end: it is ended when `stop` is
/// requested or `time_limit` passes, and the run then gives what it had
/// captured until then, with the status of a killed child and `cut_short`.
[[nodiscard]] std::expected<CapturedRun, SystemError> run_and_capture(
    const std::string& program, std::span<const std::string> args,
    std::chrono::milliseconds time_limit, std::stop_token stop = {});

}  // namespace vidora
