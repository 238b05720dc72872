// The built-in colour looks.
//
// The presets are fixed data: every call builds fresh copies that the caller
// owns, so nothing here is shared and every function may be called from any
// thread at the same time.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_writer.h"

namespace vidora {

/// The colour parameters of a look; the defaults are the neutral look.
struct PresetParams {
  float brightness = 0, contrast = 1, gamma = 1, saturation = 1, vibrance = 0, temperature = 0;
  /// Red, green and blue offsets of the shadows and of the highlights.
  std::array<float, 3> shadow_rgb{}, highlight_rgb{};
  /// Carried to the page, but neither the preview nor the export sharpens by
  /// it: both use the user's sharpness mode.
  float sharpness = 0;

  bool operator==(const PresetParams&) const = default;
};

struct Preset {
  std::string id, name, tag, description;
  /// True only for the automatic look, whose export parameters come from
  /// each video's exposure analysis.
  bool is_auto = false;
  PresetParams params;

  bool operator==(const Preset&) const = default;
};

/// The eight built-in presets in display order, "auto" first. Built anew on
/// every call.
[[nodiscard]] std::vector<Preset> get_presets();

/// The preset whose id equals `id` byte for byte, or "auto" when none does.
[[nodiscard]] Preset preset_by_id(std::string_view id);

/// The object form: brightness ... sharpness, tints as arrays of three.
void serialize_preset_params(const PresetParams& params, JsonWriter& writer);
/// An array of the presets' object forms (id, name, tag, description,
/// isAuto, params).
void serialize_presets(const std::vector<Preset>& presets, JsonWriter& writer);

}  // namespace vidora
