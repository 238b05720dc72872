/*
 * Takes arguments out of a call's JSON object and wraps command results as Answers. take_value
 * finds a member, and take_string also reads that member as a string through json_read. Every
 * failure goes through refusal, which gives the one "invalid args" message format. resolve passes
 * JSON text through as the value, while reject quotes plain text into a JSON string.
 */
#include "bridge/arguments.h"

#include <fmt/format.h>

#include "core/json_reader.h"
#include "core/json_writer.h"

namespace vidora {

Error refusal(std::string_view command, std::string_view key, std::string_view reason) {
  return Error{fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason)};
}

Expected<const nlohmann::json*> take_value(const nlohmann::json& args, std::string_view command,
                                           std::string_view key) {
  // Non-object args, such as null or an array, are treated the same as an object missing the key.
  if (args.is_object()) {
    auto member = args.find(key);
    if (member != args.end()) return &*member;
  }
  return std::unexpected(
      refusal(command, key, fmt::format("command {} missing required key {}", command, key)));
}

Expected<std::string> take_string(const nlohmann::json& args, std::string_view command,
                                  std::string_view key) {
  auto value = take_value(args, command, key);
  if (!value) return std::unexpected(value.error());
  auto text = json_read::string(**value);
  // The reader's own text becomes the reason, for example "invalid type: integer `5`, expected a
  // string".
  if (!text) return std::unexpected(refusal(command, key, text.error().message));
  return text;
}

// value_json must already be JSON text; it is stored without quoting.
Answer resolve(std::string value_json) { return Answer{true, std::move(value_json)}; }

Answer resolve_null() { return Answer{true, "null"}; }

Answer reject(std::string_view text) { return Answer{false, json_quote(text)}; }

}  // namespace vidora
