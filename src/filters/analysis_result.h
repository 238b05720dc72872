// The result of one exposure analysis, and its JSON form.
//
// A plain value, passed by copy.
#pragma once

#include <string>

#include "core/json_writer.h"
#include "filters/preset.h"

namespace vidora {

struct AnalysisResult {
  std::string video_id;
  /// Mean luma of the measured frames, 0-255 scale.
  float avg_luma = 0;
  /// Mean white level minus mean black level, at least 20.
  float contrast_spread = 0;
  float avg_sat = 0;
  bool is_hdr = false;
  /// The labels of the corrections, joined by " · ".
  std::string summary;
  /// The automatic look for this video.
  PresetParams params;

  bool operator==(const AnalysisResult&) const = default;
};

/// The object with the keys videoId, avgLuma, contrastSpread, avgSat, isHdr,
/// summary and params, in this order.
void serialize_analysis_result(const AnalysisResult& result, JsonWriter& writer);

}  // namespace vidora
