// The slow-motion fields of a scanned video's record.
//
// Called by the probe on the scan's threads, several videos at once: keeps
// no state and only reads files. Never fails; the result is a value.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "records/video_item.h"

namespace vidora {

inline constexpr std::string_view kSlowSourceVidora = "vidora";
inline constexpr std::string_view kSlowSourceCamera = "camera";

struct SlowMotionStatus {
  bool already_slow = false;
  std::string slow_note;
  std::string slow_source;
  SlowStatus slow_status = SlowStatus::kLowFps;
  std::uint32_t slow_out_fps = 30;

  bool operator==(const SlowMotionStatus&) const = default;
};

/// The status of the video at `path`, probed at `fps`, whose ffprobe report
/// is `document` (null when the report was not JSON). The mark of an earlier
/// export wins; only without it is the camera sidecar read. Without a note
/// the frame rate decides between eligible and lowFps. `slow_out_fps`
/// follows the frame rate alone, whatever the status.
[[nodiscard]] SlowMotionStatus slow_motion_status(double fps, const nlohmann::json& document,
                                                  const std::filesystem::path& path);

}  // namespace vidora
