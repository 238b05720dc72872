// The media programs the commands start: ffmpeg and ffprobe.
//
// Start-up locates them once and keeps the value in AppState; every body
// that starts one takes it from there or as a `const MediaTools&`. A plain
// value that nothing changes once made: copies may be read from any number
// of threads at once.
#pragma once

#include <string>

namespace vidora {

/// The programs to start, each a path or a bare name for the system's PATH
/// search. Tests put stand-in scripts here.
struct MediaTools {
  // Initialised here, so that `MediaTools{.ffmpeg = ...}` may name only the
  // tool that is started.
  std::string ffmpeg{};
  std::string ffprobe{};

  bool operator==(const MediaTools&) const = default;
};

/// ffmpeg and ffprobe as `find_tool` locates them. Never fails.
[[nodiscard]] MediaTools locate_media_tools();

}  // namespace vidora
