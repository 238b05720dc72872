// From measured exposure to the automatic look of one video. Pure
// functions; all arithmetic in 32-bit floats.
#pragma once

#include <string>

#include "filters/analysis_result.h"
#include "filters/exposure_measurement.h"
#include "filters/preset.h"
#include "records/video_item.h"

namespace vidora {

/// Mean white level minus mean black level, at least 20.
[[nodiscard]] float contrast_spread(const ExposureMeans& means);

/// Brightness, contrast and gamma towards a mid exposure, saturation and
/// vibrance by how colourful the picture is, no temperature or tints, and
/// sharpness 0.8.
[[nodiscard]] PresetParams derive_exposure_params(float luma, float spread, float sat);

/// The corrections in words, joined by " · ": the HDR conversion when
/// `is_hdr`, the exposure label, "contraste recuperado" for a flat picture,
/// and "nitidez precisa" last.
[[nodiscard]] std::string exposure_summary(float luma, float spread, bool is_hdr);

/// The whole result for `video` (its id and isHdr) from `means`.
[[nodiscard]] AnalysisResult derive_analysis(const VideoItem& video, const ExposureMeans& means);

}  // namespace vidora
