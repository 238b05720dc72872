// The note that a camera sidecar gives a clip.
//
// Pure and thread-safe.
#pragma once

#include <optional>
#include <string>

#include "slow/camera_sidecar.h"

namespace vidora {

/// The note in Portuguese when the sidecar shows that the clip at the probed
/// rate `fps` is already in slow motion: the capture rate above the format
/// rate, or, when the two agree within 1 % or only one is known, the
/// recording mode "slowAndQuickMotion". Nothing when the sidecar's format
/// rate is more than 3 % off `fps` (it describes another file) or nothing
/// points to slow motion.
[[nodiscard]] std::optional<std::string> camera_slow_note(double fps, const CameraSidecar& sidecar);

}  // namespace vidora
