#include "export/video_encode.h"

#include <fmt/format.h>

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/text.h"
#include "export/ffmpeg_progress.h"
#include "export/whole_mp4.h"
#include "platform/child_watch.h"
#include "platform/native_path.h"
#include "records/picture_source.h"

namespace vidora {
namespace {

bool is_cancelled(const EncodeRequest& request) {
  return request.cancel_flag && request.cancel_flag->raised();
}

std::unexpected<Error> cancelled() { return fail(ErrorKind::kCancelled, "cancelled"); }

std::unexpected<Error> hardware_failed() {
  return fail(ErrorKind::kHardwareFailed, "a decodificação por hardware falhou");
}

// A cancel ends the ladder, whether the run saw it or it came after the run
// had failed for another reason.
bool worth_retrying(const Expected<void>& result, const EncodeRequest& request) {
  return !result && !result.error().is_cancelled() && !is_cancelled(request);
}

// The error output's reader thread. The thread owns everything it touches
// (the pipe, the flag, the promise of its tail), so it may outlive this
// object: a run that returns early leaves it to end by itself when the pipe
// closes, which happens once the terminated process is gone.
class ErrorReader {
 public:
  ErrorReader(ErrorReader&&) noexcept = default;
  ErrorReader& operator=(ErrorReader&&) = delete;
  ~ErrorReader() {
    if (thread_.joinable()) thread_.detach();
  }

  /// Starts the thread; the system's error when it cannot be started.
  static Expected<ErrorReader> start(PipeReader pipe, bool watch) {
    ErrorReader reader;
    std::promise<std::string> promise;
    reader.tail_ = promise.get_future();
    try {
      reader.thread_ =
          std::thread(run, std::move(pipe), reader.hw_failed_, watch, std::move(promise));
    } catch (const std::system_error& error) {
      return fail(system_error_from(error.code()).text());
    }
    return reader;
  }

  [[nodiscard]] bool hw_failed() const { return hw_failed_->load(); }

  /// Waits for the thread and returns its tail; empty when it failed.
  std::string join() {
    thread_.join();
    try {
      return tail_.get();
    } catch (...) {
      return {};
    }
  }

 private:
  ErrorReader() = default;

  static void run(PipeReader pipe, std::shared_ptr<std::atomic<bool>> hw_failed, bool watch,
                  std::promise<std::string> tail) {
    try {
      tail.set_value(stderr_tail_reader(std::move(pipe), *hw_failed, watch));
    } catch (...) {
      // Only a failed allocation can get here; the run then reports no tail.
      try {
        tail.set_exception(std::current_exception());
      } catch (...) {
      }
    }
  }

  std::shared_ptr<std::atomic<bool>> hw_failed_ = std::make_shared<std::atomic<bool>>(false);
  std::future<std::string> tail_;
  std::thread thread_;
};

// Applies one line of ffmpeg's "-progress" output to the batch state.
void apply_progress_line(std::string_view line, const EncodeRequest& request, double expected_sec) {
  if (!request.batch_state) return;
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.starts_with("speed=")) {
    std::optional<double> speed = parse_progress_speed(line.substr(6));
    if (!speed) return;
    auto state = request.batch_state->lock();
    if (state.poisoned()) return;
    if (request.worker_index < state->speeds.size()) state->speeds[request.worker_index] = *speed;
  } else if (line.starts_with("out_time_us=")) {
    std::optional<float> percent = progress_percent(line.substr(12), expected_sec);
    if (!percent) return;
    auto state = request.batch_state->lock();
    if (state.poisoned()) return;
    if (request.job_index < state->progress.size()) state->progress[request.job_index] = *percent;
    if (request.on_progress) request.on_progress(*state);
  }
}

void stop(Process& process) {
  process.terminate();
  (void)process.wait();
}

void remove_temp_file(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

std::vector<std::string> encode_arguments(const EncodeRequest& request, EncoderKind kind,
                                          bool use_hw) {
  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};
  if (use_hw) {
    for (std::string& arg : hwaccel_args(kind)) args.push_back(std::move(arg));
  }
  const std::string input =
      request.source ? native_path_bytes(*request.source) : request.video.path;
  args.insert(args.end(), {"-i", input});
  for (std::string& arg : picture_map_args(request.video)) args.push_back(std::move(arg));
  args.insert(args.end(), {"-filter_threads", std::to_string(request.filter_threads), "-vf",
                           request.filter_chain});
  for (std::string& arg : encoder_args(kind, request.size_mode, request.plan.fps)) {
    args.push_back(std::move(arg));
  }
  args.emplace_back("-an");
  if (request.plan.apply) {
    args.emplace_back("-metadata");
    args.push_back(fmt::format("comment={}", kSlowMotionMark));
  }
  args.insert(args.end(), {"-movflags", "+faststart", "-progress", "pipe:1", "-nostats",
                           native_path_bytes(request.temp_path)});
  return args;
}

Expected<void> encode_video(const EncodeRequest& request, EncoderKind kind, bool use_hw) {
  if (is_cancelled(request)) return cancelled();
  const std::vector<std::string> args = encode_arguments(request, kind, use_hw);
  ProcessOptions options;
  options.input = InputMode::kEmpty;
  options.output = OutputMode::kPipe;
  options.error = OutputMode::kPipe;
  options.console = ConsoleWindow::kHidden;
  auto started = Process::start(request.ffmpeg_path, args, options);
  if (!started) return fail(fmt::format("falha ao iniciar FFmpeg ({})", started.error().text()));
  Process process = std::move(*started);
  // ffmpeg may print nothing for ever (a source that never delivers), so a
  // cancel ends it from the cancelling thread instead of waiting for its
  // next progress line; its pipes then close and the run below ends.
  std::optional<ChildWatch> on_cancel;
  if (request.cancel_flag) on_cancel.emplace(process, request.cancel_flag->token());

  const double expected_sec = request.video.duration_sec * (request.plan.apply ? 2.0 : 1.0);

  // Without its reader the error pipe could fill up and stall ffmpeg, so a
  // reader that cannot be started fails the run as a start failure.
  auto reader = ErrorReader::start(process.take_error(), use_hw);
  if (!reader) {
    stop(process);
    return fail(fmt::format("falha ao iniciar FFmpeg ({})", reader.error().message));
  }

  LineReader output(process.take_output());
  std::string line;
  while (output.read_line(line)) {
    // The flags are looked at on every line, readable or not, so that a
    // cancel never waits for more than the next line ffmpeg writes.
    if (is_cancelled(request)) {
      stop(process);
      return cancelled();
    }
    if (use_hw && reader->hw_failed()) {
      stop(process);
      return hardware_failed();
    }
    if (!is_valid_utf8(line)) continue;
    apply_progress_line(line, request, expected_sec);
  }

  auto status = process.wait();
  if (!status) return fail(fmt::format("erro ao aguardar FFmpeg ({})", status.error().text()));
  if (is_cancelled(request)) return cancelled();

  const std::string tail = reader->join();
  if (use_hw && reader->hw_failed()) return hardware_failed();

  // The job creates the file empty before the run, so only a file with
  // content shows that ffmpeg wrote one. Status 0 is not enough either: an
  // ffmpeg that could not write its index (a full disk) still ends with it.
  const auto whole = check_whole_mp4(request.temp_path);
  if (*status == 0 && whole) return {};

  const std::string last_line = last_error_line(tail);
  if (!last_line.empty()) return fail(fmt::format("erro durante a codificação ({})", last_line));
  if (*status == 0 && whole.error() != Mp4Flaw::kEmpty && whole.error() != Mp4Flaw::kUnreadable) {
    return fail("erro durante a codificação (arquivo de saída incompleto)");
  }
  return fail("erro durante a codificação");
}

Expected<void> encode_with_fallback(const EncodeRequest& request, EncoderKind kind) {
  const bool use_hw = !hwaccel_args(kind).empty();
  Expected<void> result = encode_video(request, kind, use_hw);
  if (use_hw && worth_retrying(result, request)) {
    remove_temp_file(request.temp_path);
    result = encode_video(request, kind, false);
  }
  if (kind == EncoderKind::kX264) return result;
  if (worth_retrying(result, request)) {
    remove_temp_file(request.temp_path);
    result = encode_video(request, EncoderKind::kX264, false);
  }
  return result;
}

}  // namespace vidora
