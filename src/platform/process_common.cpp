// The parts of the process layer that need no system call of their own.
#include <utility>

#include "platform/child_watch.h"
#include "platform/process.h"

namespace vidora {

// The 8192-byte buffer holds bytes read from the pipe; begin_ and end_ mark the part not yet
// handed out as a line.
LineReader::LineReader(PipeReader pipe) : pipe_(std::move(pipe)), buffer_(8192) {}

// Returns each line with its '\n' kept, and a last line without one once the pipe ends; false only
// when nothing is left. A line longer than the buffer builds up across several reads, e.g. 20000
// bytes over three refills.
bool LineReader::read_line(std::string& line) {
  line.clear();
  while (true) {
    for (std::size_t i = begin_; i < end_; ++i) {
      if (buffer_[i] == '\n') {
        line.append(buffer_.data() + begin_, i + 1 - begin_);
        begin_ = i + 1;
        return true;
      }
    }
    // No newline in what is buffered: keep the partial line and refill from the start of the
    // buffer.
    line.append(buffer_.data() + begin_, end_ - begin_);
    begin_ = end_ = 0;
    if (done_ || !pipe_.is_open()) return !line.empty();
    auto count = pipe_.read(buffer_.data(), buffer_.size());
    // A failed read is treated as the end of the pipe, like zero bytes, and done_ stops any later
    // read.
    if (!count || *count == 0) {
      done_ = true;
      return !line.empty();
    }
    end_ = *count;
  }
}

std::expected<void, SystemError> spawn_detached(const std::string& program,
                                                std::span<const std::string> args,
                                                const ProcessOptions& options) {
  ProcessOptions detached = options;
  detached.lifetime = ChildLifetime::kOutlivesProgram;
  auto process = Process::start(program, args, detached);
  if (!process) return std::unexpected(process.error());
  // Dropping the Process without waiting leaves the child running; the
  // process layer reaps it when it ends.
  return {};
}

namespace {

std::expected<Process, SystemError> start_captured(const std::string& program,
                                                   std::span<const std::string> args) {
  ProcessOptions options;
  options.input = InputMode::kEmpty;
  options.output = OutputMode::kPipe;
  options.error = OutputMode::kPipe;
  options.console = ConsoleWindow::kHidden;
  return Process::start(program, args, options);
}

std::expected<CapturedRun, SystemError> capture(Process& process) {
  CapturedRun run;
  // When collecting fails, the child is killed and reaped before the error is returned, so it
  // neither keeps running nor stays unreaped.
  if (auto collected = process.collect_output(run.output, run.error); !collected) {
    process.terminate();
    (void)process.wait();
    return std::unexpected(collected.error());
  }
  auto status = process.wait();
  if (!status) return std::unexpected(status.error());
  run.exit_code = *status;
  return run;
}

}  // namespace

std::expected<CapturedRun, SystemError> run_and_capture(const std::string& program,
                                                        std::span<const std::string> args) {
  auto process = start_captured(program, args);
  if (!process) return std::unexpected(process.error());
  return capture(*process);
}

std::expected<CapturedRun, SystemError> run_and_capture(const std::string& program,
                                                        std::span<const std::string> args,
                                                        std::chrono::milliseconds time_limit,
                                                        std::stop_token stop) {
  // A failure to start is returned before any watch exists.
  auto process = start_captured(program, args);
  if (!process) return std::unexpected(process.error());
  // Ending the child closes its pipes, which ends the capture.
  ChildWatch watch(*process, std::move(stop), time_limit);
  auto run = capture(*process);
  // cut_short is set only for a successful capture, and records whether the watch reports having
  // ended the child.
  if (run) run->cut_short = watch.verdict() != WatchVerdict::kNotEnded;
  return run;
}

}  // namespace vidora
