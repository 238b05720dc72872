// The media programs the commands start: ffmpeg and ffprobe.
//
// Start-up locates them once and keeps the value in AppState; every body
// that starts one takes it from there or as a `const MediaTools&`. A plain
// value that nothing changes once made: copies may be read from any number
// of threads at once.
#pragma once

#include <chrono>
#include <string>

namespace vidora {

/// The programs to start, each a path or a bare name for the system's PATH
/// search. Tests put stand-in scripts here.
struct MediaTools {
  // Initialised here, so that `MediaTools{.ffmpeg = ...}` may name only the
  // tool that is started.
  std::string ffmpeg{};
  std::string ffprobe{};
  /// The longest a preview copy's ffmpeg may run before it is ended. A copy
  /// of 45 seconds takes seconds, even of 4K footage on a slow machine;
  /// only a source that never delivers (a pipe nobody writes, a stalled
  /// mount) comes near ten minutes.
  std::chrono::milliseconds preview_time_limit{std::chrono::minutes(10)};
  /// The same for the exposure analysis, which decodes three frames: well
  /// under a second normally.
  std::chrono::milliseconds analysis_time_limit{std::chrono::minutes(2)};
  /// The same for one ffprobe run of the scan, which reads a file's headers
  /// in well under a second. One that runs for a minute waits on a file that
  /// is not coming (a share that stopped answering, a cloud placeholder that
  /// never arrives), and would hold the whole scan with it.
  std::chrono::milliseconds probe_time_limit{std::chrono::minutes(1)};
  /// The same for one hardware encoder test at a batch's start, two frames
  /// that take well under a second; a hung driver stalls it for good.
  std::chrono::milliseconds encoder_test_time_limit{std::chrono::minutes(1)};

  bool operator==(const MediaTools&) const = default;
};

/// ffmpeg and ffprobe as `find_tool` locates them. Never fails.
[[nodiscard]] MediaTools locate_media_tools();

}  // namespace vidora
