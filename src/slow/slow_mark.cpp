/*
 * Lower-cases the mark once, then lower-cases each string tag value of an ffprobe report and looks
 * for the mark inside it. The format's tags are searched first, then the tags of each stream whose
 * codec_type equals video.
 */
#include "slow/slow_mark.h"

#include <string>

#include "core/json_member.h"
#include "platform/unicode_lower.h"

namespace vidora {
namespace {

// False for absent or non-object tags; keys are never searched and values that are not strings are
// skipped.
bool tags_carry_mark(const nlohmann::json* tags, const std::string& mark) {
  if (tags == nullptr || !tags->is_object()) return false;
  for (const auto& [key, value] : tags->items()) {
    if (!value.is_string()) continue;
    if (unicode_lower(value.get_ref<const std::string&>()).find(mark) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool has_slow_mark(const nlohmann::json& document) {
  const std::string mark = unicode_lower(kSlowMotionMark);
  if (const nlohmann::json* format = json_member(document, "format");
      format != nullptr && tags_carry_mark(json_member(*format, "tags"), mark)) {
    return true;
  }
  const nlohmann::json* streams = json_member(document, "streams");
  if (streams == nullptr || !streams->is_array()) return false;
  for (const nlohmann::json& stream : *streams) {
    const nlohmann::json* type = json_member(stream, "codec_type");
    if (type == nullptr || *type != "video") continue;
    if (tags_carry_mark(json_member(stream, "tags"), mark)) return true;
  }
  return false;
}

}  // namespace vidora
