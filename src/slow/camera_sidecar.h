// The camera's sidecar file beside a clip (an XML document of the
// NonRealTimeMeta kind), read for its frame rates and recording mode.
//
// Reading never fails: every obstacle (no file, too large, not UTF-8, not a
// sidecar, a document type declaration) gives nothing. Pure apart from
// reading the file system; thread-safe. Results are values owned by the
// caller.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vidora {

/// Largest sidecar file that is read, in bytes.
inline constexpr std::size_t kSidecarMaxBytes = 262144;
/// Longest recording-mode text kept, in characters.
inline constexpr std::size_t kRecordingModeMaxChars = 40;
/// Largest frame rate a sidecar may give.
inline constexpr double kSidecarMaxFps = 1000.0;

struct CameraSidecar {
  /// The rate at which the camera recorded; only when above 0 and at most 1000.
  std::optional<double> capture_fps;
  /// The rate at which the file plays; only when above 0 and at most 1000.
  std::optional<double> format_fps;
  /// The recording mode's name, at most 40 characters, not trimmed.
  std::optional<std::string> recording_mode;

  bool operator==(const CameraSidecar&) const = default;
};

/// The sidecar of the video at `video`: "<stem>M01.XML", else
/// "<stem>M01.xml", in the video's folder (the stem is the file name without
/// its last extension). Nothing when there is none, it cannot be read, or
/// `parse_camera_sidecar` finds nothing in it.
[[nodiscard]] std::optional<CameraSidecar> read_camera_sidecar(const std::filesystem::path& video);

/// The values of a sidecar's text (already checked to be valid UTF-8). The
/// text must hold "<NonRealTimeMeta" and neither "<!DOCTYPE" nor "<!ENTITY";
/// a sidecar in which all three values are absent counts as none.
[[nodiscard]] std::optional<CameraSidecar> parse_camera_sidecar(std::string_view text);

/// `text` without every trailing "p", "P", "i" or "I" (59.94p -> 59.94,
/// 100pI -> 100).
[[nodiscard]] std::string_view strip_frame_rate_suffix(std::string_view text);

}  // namespace vidora
