/*
 * Decides from a sidecar's capture rate, format rate and recording mode whether a clip at a probed
 * rate is already slow motion, and words the note in Portuguese.
 */
#include "slow/camera_note.h"

#include <cmath>

#include "slow/decimal_comma.h"

namespace vidora {
namespace {

constexpr double kFormatRateTolerance = 0.03;
constexpr double kFasterCapture = 1.01;
constexpr double kSlowerCapture = 0.99;

}  // namespace

std::optional<std::string> camera_slow_note(double fps, const CameraSidecar& sidecar) {
  // Example: fps 30 and a format rate of 25 differ by 5/30, about 17 %, which is over 3 %, so
  // nothing is returned.
  if (fps > 0.0 && sidecar.format_fps &&
      std::abs(*sidecar.format_fps - fps) / fps > kFormatRateTolerance) {
    return std::nullopt;
  }
  if (sidecar.capture_fps && sidecar.format_fps) {
    double capture = *sidecar.capture_fps;
    double format = *sidecar.format_fps;
    // Example: capture 120 and format 30 gives 120 > 30.3, so the note is returned.
    if (capture > format * kFasterCapture) {
      return "a câmera Sony gravou a " + format_decimal_comma(capture) +
             " fps e o arquivo toca a " + format_decimal_comma(format) + " fps (Slow & Quick)";
    }
    // A capture rate clearly below the format rate rules out slow motion even when the recording
    // mode names it.
    if (capture < format * kSlowerCapture) return std::nullopt;
  }
  if (sidecar.recording_mode == "slowAndQuickMotion") {
    return "a câmera Sony gravou em Slow & Quick Motion";
  }
  return std::nullopt;
}

}  // namespace vidora
