/*
 * Scales a look's colour parameters by a clamped intensity and replaces the look's sharpness with
 * the fixed amount of the chosen mode.
 */
#include "export/look_adjustment.h"

#include <algorithm>

namespace vidora {

float sharpen_amount(SharpnessMode mode) {
  switch (mode) {
    case SharpnessMode::kOff:
      return 0.0f;
    case SharpnessMode::kSoft:
      return 0.45f;
    case SharpnessMode::kPrecise:
      return 0.8f;
    case SharpnessMode::kStrong:
      return 1.25f;
  }
  // Reached only for a value outside the four enumerators, which then gets no sharpening.
  return 0.0f;
}

PresetParams adjust_look(const PresetParams& params, float intensity, SharpnessMode sharpness) {
  // The request takes any number; NaN fails every comparison and so is 0.
  const float k = intensity > 0.0f ? std::min(intensity, 1.0f) : 0.0f;
  // Parameters whose neutral value is 1 are pulled towards 1: contrast 1.2 at k 0.5 gives 1.1, and
  // saturation 0 gives 0.5.
  auto around_one = [k](float value) { return 1.0f + (value - 1.0f) * k; };

  PresetParams adjusted = params;
  adjusted.brightness = params.brightness * k;
  adjusted.contrast = around_one(params.contrast);
  adjusted.gamma = around_one(params.gamma);
  adjusted.saturation = around_one(params.saturation);
  adjusted.vibrance = params.vibrance * k;
  adjusted.temperature = params.temperature * k;
  // Each channel of both tints is scaled like the other additive fields, which are neutral at 0.
  for (float& value : adjusted.shadow_rgb) value *= k;
  for (float& value : adjusted.highlight_rgb) value *= k;
  adjusted.sharpness = sharpen_amount(sharpness);
  return adjusted;
}

}  // namespace vidora
