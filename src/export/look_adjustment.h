// The user's intensity and sharpness choices applied to a look's colour
// parameters before the filter chain is built. Pure functions; thread-safe.
#pragma once

#include "export/export_request.h"
#include "filters/preset.h"

namespace vidora {

/// The sharpening amount of a mode: 0, 0.45, 0.8 or 1.25 (the same values
/// as the page's preview).
[[nodiscard]] float sharpen_amount(SharpnessMode mode);

/// `params` scaled towards the neutral look by `intensity` (clamped to
/// [0, 1]; not a number counts as 0): brightness, vibrance, temperature and
/// the tints are multiplied by it, contrast, gamma and saturation move from
/// 1 by that share. The sharpness becomes the mode's amount, whatever the
/// look carried.
[[nodiscard]] PresetParams adjust_look(const PresetParams& params, float intensity,
                                       SharpnessMode sharpness);

}  // namespace vidora
