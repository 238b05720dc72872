// The "-vf" value of one export.
//
// A pure function of its arguments: no input/output and no shared state, so
// any number of export workers may call it at the same time.
#pragma once

#include <string>

#include "filters/picture_scale.h"
#include "filters/preset.h"
#include "slow/slow_plan.h"

namespace vidora {

/// The filters joined by "," in this order: slow motion (when the plan
/// applies it), frame rate, scaling (as `scale` says), square pixels,
/// HDR-to-SDR tone mapping (when `is_hdr`), exposure and colour ("eq"), tints
/// ("vibrance", "colorbalance"), sharpening ("unsharp") and the 8-bit 4:2:0
/// output format. Steps whose values are neutral are left out; at least
/// "fps=N,setsar=1,format=yuv420p" remains. `params` is already adjusted by
/// intensity and sharpness mode.
[[nodiscard]] std::string build_filter_chain(const PresetParams& params, bool is_hdr,
                                             const PictureScale& scale, const SlowPlan& plan);

/// The chain of a picture of square pixels: scaled to at most 1080 on the
/// short side when `needs_scale`.
[[nodiscard]] std::string build_filter_chain(const PresetParams& params, bool is_hdr,
                                             bool needs_scale, const SlowPlan& plan);

}  // namespace vidora
