/*
 * Builds a record's slow-motion fields from two note sources, the export mark first and the camera
 * sidecar second, then falls back on the frame rate for the status.
 */
#include "slow/slow_status.h"

#include "slow/camera_note.h"
#include "slow/camera_sidecar.h"
#include "slow/slow_mark.h"
#include "slow/slow_rate.h"

namespace vidora {

SlowMotionStatus slow_motion_status(double fps, const nlohmann::json& document,
                                    const std::filesystem::path& path) {
  SlowMotionStatus status;
  if (has_slow_mark(document)) {
    status.slow_note = "já exportado com slow pelo Vidora";
    status.slow_source = kSlowSourceVidora;
  } else if (auto sidecar = read_camera_sidecar(path)) {
    if (auto note = camera_slow_note(fps, *sidecar)) {
      status.slow_note = std::move(*note);
      status.slow_source = kSlowSourceCamera;
    }
  }
  // already_slow is derived from whether any note was set, so either source leads to kAlreadySlow.
  status.already_slow = !status.slow_note.empty();
  if (status.already_slow) {
    status.slow_status = SlowStatus::kAlreadySlow;
  } else {
    status.slow_status =
        fast_enough_for_slow_motion(fps) ? SlowStatus::kEligible : SlowStatus::kLowFps;
  }
  // Set for every status, so an infinite fps is lowFps yet gets 60, because infinity compares at
  // least 99.5.
  status.slow_out_fps = slowed_output_fps(fps);
  return status;
}

}  // namespace vidora
