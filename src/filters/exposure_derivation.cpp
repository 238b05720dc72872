/*
 * Turns measured exposure means into an analysis: a contrast spread, colour parameters and a
 * summary of labels, each set by fixed thresholds. derive_analysis computes the spread once and
 * passes it to both the parameters and the summary.
 */
#include "filters/exposure_derivation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vidora {

float contrast_spread(const ExposureMeans& means) {
  // fmax, so that even a difference of two infinite means stays a number.
  return std::fmax(means.high - means.low, 20.0f);
}

PresetParams derive_exposure_params(float luma, float spread, float sat) {
  PresetParams params;
  if (spread < 135.0f) {
    // A spread of 93 gives 1 + 42/420 = 1.10. A spread of 130 gives about 1.012, raised to the
    // 1.04 floor.
    params.contrast = std::clamp(1.0f + (135.0f - spread) / 420.0f, 1.04f, 1.16f);
  } else {
    params.contrast = spread > 205.0f ? 1.03f : 1.07f;
  }
  // How far the picture sits from a mid exposure, as a fraction of the range.
  const float k = (124.0f - luma) / 255.0f;
  // Luma 60 gives k ≈ 0.251: brightness 0.095 clamped to 0.08, and gamma 1.163. Luma 200 gives k ≈
  // -0.298: brightness clamped to -0.06 and gamma to 0.92.
  params.brightness = std::clamp(0.38f * k, -0.06f, 0.08f);
  params.gamma = std::clamp(1.0f + 0.65f * k, 0.92f, 1.18f);
  params.saturation = sat < 22.0f ? 1.14f : (sat > 55.0f ? 1.02f : 1.08f);
  params.vibrance = sat < 26.0f ? 0.18f : 0.11f;
  params.sharpness = 0.8f;
  return params;
}

std::string exposure_summary(float luma, float spread, bool is_hdr) {
  std::vector<std::string_view> labels;
  if (is_hdr) labels.push_back("HDR → SDR BT.709");
  if (luma < 95.0f) {
    labels.push_back("luz levantada");
  } else if (luma > 160.0f) {
    labels.push_back("exposição equilibrada");
  } else {
    labels.push_back("exposição ajustada");
  }
  if (spread < 140.0f) labels.push_back("contraste recuperado");
  labels.push_back("nitidez precisa");
  // "nitidez precisa" is always pushed, so the summary is never empty.
  return fmt::format("{}", fmt::join(labels, " · "));
}

AnalysisResult derive_analysis(const VideoItem& video, const ExposureMeans& means) {
  const float spread = contrast_spread(means);
  return AnalysisResult{video.id,
                        means.luma,
                        spread,
                        means.sat,
                        video.is_hdr,
                        exposure_summary(means.luma, spread, video.is_hdr),
                        derive_exposure_params(means.luma, spread, means.sat)};
}

}  // namespace vidora
