/*
 * Writes one analysis as a JSON object with its keys in a fixed order. params is written as a
 * nested value under "params" by the preset's own serializer.
 */
#include "filters/analysis_result.h"

namespace vidora {

void serialize_analysis_result(const AnalysisResult& result, JsonWriter& writer) {
  writer.begin_object();
  writer.key("videoId").string(result.video_id);
  writer.key("avgLuma").f32(result.avg_luma);
  writer.key("contrastSpread").f32(result.contrast_spread);
  writer.key("avgSat").f32(result.avg_sat);
  writer.key("isHdr").boolean(result.is_hdr);
  writer.key("summary").string(result.summary);
  serialize_preset_params(result.params, writer.key("params"));
  writer.end_object();
}

}  // namespace vidora
