// The frame-rate rules that the scan's status and the export's plan share.
//
// Pure and thread-safe.
#pragma once

#include <cmath>
#include <cstdint>

namespace vidora {

/// Footage is fast enough to be slowed to half speed from this rate...
inline constexpr double kSlowMinimumFps = 59.0;
/// ...less this tolerance, so that 58.95 fps still counts.
inline constexpr double kSlowFpsTolerance = 0.05;
/// Slowed footage of at least this rate plays at 60 fps, slower at 30.
inline constexpr double kSlowSixtyFpsFrom = 99.5;

/// True when `fps` is finite and `fps` + 0.05 >= 59 (in 64-bit arithmetic).
[[nodiscard]] inline bool fast_enough_for_slow_motion(double fps) {
  return std::isfinite(fps) && fps + kSlowFpsTolerance >= kSlowMinimumFps;
}

/// The frame rate of a slowed file: 60 when `fps` >= 99.5, else 30 (also for
/// not-a-number).
[[nodiscard]] inline std::uint32_t slowed_output_fps(double fps) {
  return fps >= kSlowSixtyFpsFrom ? 60 : 30;
}

}  // namespace vidora
