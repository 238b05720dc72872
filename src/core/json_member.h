// Key lookup in ffprobe's parsed report.
//
// Pure; the result points into the borrowed value and lives as long as it.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace vidora {

/// The member `key` of `value` (exact, case-sensitive), or null when `value`
/// is not an object or has no such member.
[[nodiscard]] inline const nlohmann::json* json_member(const nlohmann::json& value,
                                                       std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

}  // namespace vidora
