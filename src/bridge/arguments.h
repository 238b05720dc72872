// Taking a command's arguments out of a call, and building its answer.
//
// An argument that cannot be taken refuses the call with a description that
// names the command and the argument and carries the reader's text:
//   invalid args `path` for command `scan_folder`: invalid type: integer `5`, expected a string
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "core/error.h"

namespace vidora {

/// The member `key` of `args` as a JSON string.
[[nodiscard]] Expected<std::string> take_string(const nlohmann::json& args,
                                                std::string_view command, std::string_view key);

/// The member `key` of `args`, whatever its kind, or the missing-key refusal.
[[nodiscard]] Expected<const nlohmann::json*> take_value(const nlohmann::json& args,
                                                         std::string_view command,
                                                         std::string_view key);

/// The refusal text for an argument that a reader rejected with `reason`.
[[nodiscard]] Error refusal(std::string_view command, std::string_view key,
                            std::string_view reason);

[[nodiscard]] Answer resolve(std::string value_json);
[[nodiscard]] Answer resolve_null();
/// Rejects with `text` as a JSON string.
[[nodiscard]] Answer reject(std::string_view text);

}  // namespace vidora
