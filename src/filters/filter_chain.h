// The "-vf" value of one export.
//
// A pure function of its arguments: no input/output and no shared state, so
// any number of export workers may call it at the same time.
#pragma once

#include <cstdint>
#include <string>

#include "filters/picture_scale.h"
#include "filters/preset.h"
#include "slow/slow_plan.h"

namespace vidora {

/// How the decoded frames hold the picture.
enum class FrameLayout : std::uint8_t {
  kProgressive = 1,
  /// Two fields per frame, taken apart in time.
  kInterlaced = 2,
};

/// The filters joined by "," in this order: deinterlacing (for interlaced
/// frames, before anything looks at the picture or its timing), slow motion
/// (when the plan applies it), frame rate, scaling (as `scale` says), square pixels,
/// HDR-to-SDR tone mapping (when `is_hdr`), exposure and colour ("eq"), tints
/// ("vibrance", "colorbalance"), sharpening ("unsharp") and the 8-bit 4:2:0
/// output format. Steps whose values are neutral are left out; at least
/// "fps=N,setsar=1,format=yuv420p" remains. `params` is already adjusted by
/// intensity and sharpness mode.
[[nodiscard]] std::string build_filter_chain(const PresetParams& params, bool is_hdr,
                                             const PictureScale& scale, const SlowPlan& plan,
                                             FrameLayout layout = FrameLayout::kProgressive);

/// The chain of a picture of square pixels: scaled to at most 1080 on the
/// short side when `needs_scale`, the long side left to ffmpeg's rounding.
/// The export names its output size instead (`picture_scale_for`), which
/// ffmpeg's rounding does not always reach.
[[nodiscard]] std::string build_filter_chain(const PresetParams& params, bool is_hdr,
                                             bool needs_scale, const SlowPlan& plan);

}  // namespace vidora
