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

  bool operator==(const MediaTools&) const = default;
};

/// ffmpeg and ffprobe as `find_tool` locates them. Never fails.
[[nodiscard]] MediaTools locate_media_tools();

}  // namespace vidora
