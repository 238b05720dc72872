// One ffmpeg run per video of a batch, and the fallback ladder around it.
//
// `encode_video` builds the command line, starts ffmpeg, reads its progress
// into the batch state and watches its error output on a thread of its own.
// Raising the batch's cancel flag ends ffmpeg at once, whether or not it
// still prints anything. The fallback
// ladder retries a failed run without hardware decoding and then on the
// software encoder, deleting the temporary file before each retry.
//
// Threads: both functions block the calling (worker) thread for the whole
// encode. The request is borrowed for the call. The batch state's mutex is
// taken only for one progress or speed update and the `on_progress` call.
// The error reader thread owns all it touches, so a run that returns on a
// cancel may leave it to end by itself when the killed process's pipe closes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "export/batch_state.h"
#include "export/encoder.h"
#include "export/export_request.h"
#include "export/stderr_tail.h"
#include "records/video_item.h"
#include "slow/slow_mark.h"
#include "slow/slow_plan.h"
#include "state/cancel_flag.h"

namespace vidora {

/// What one encode needs; built by the worker for one video.
struct EncodeRequest {
  /// The batch's ffmpeg (its MediaTools).
  std::string ffmpeg_path;
  /// The job's video: `path` is the input unless `source` is given,
  /// `duration_sec` the expected length.
  VideoItem video;
  /// The file to read when it is not the one that `video.path` names: the
  /// file the scan found for the video, whose name need not be text.
  std::optional<std::filesystem::path> source;
  /// The value of "-vf".
  std::string filter_chain;
  SlowPlan plan;
  /// The file ffmpeg writes.
  std::filesystem::path temp_path;
  CancelFlag cancel_flag;
  SharedBatchState batch_state;
  /// The value of "-filter_threads".
  unsigned filter_threads = 2;
  /// Index into `BatchState::progress`.
  std::size_t job_index = 0;
  /// Index into `BatchState::speeds`.
  std::size_t worker_index = 0;
  /// Called with the locked batch state after each progress update; may be
  /// empty.
  std::function<void(BatchState&)> on_progress;
  FileSizeMode size_mode = FileSizeMode::kMedium;
};

/// The ffmpeg arguments of one run (without the program); a slowed-down
/// output carries `kSlowMotionMark` as its comment.
[[nodiscard]] std::vector<std::string> encode_arguments(const EncodeRequest& request,
                                                        EncoderKind kind, bool use_hw);

/// One ffmpeg run. Success means ffmpeg ended with status 0 and the
/// temporary file is a whole MP4 (`whole_mp4.h`). Errors: kCancelled
/// ("cancelled"), kHardwareFailed ("a decodificação por hardware falhou"),
/// or kFailed with "falha ao iniciar FFmpeg (...)", "erro ao aguardar FFmpeg
/// (...)", "erro durante a codificação (...)" with ffmpeg's last error line
/// or, when it printed none for a cut file, "arquivo de saída incompleto",
/// or "erro durante a codificação".
[[nodiscard]] Expected<void> encode_video(const EncodeRequest& request, EncoderKind kind,
                                          bool use_hw);

/// The ladder: `kind` with hardware decoding, `kind` without it, then X264
/// (X264 itself is tried once). No retry after a cancel. Returns the last
/// run's result.
[[nodiscard]] Expected<void> encode_with_fallback(const EncodeRequest& request, EncoderKind kind);

}  // namespace vidora
