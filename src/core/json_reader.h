// Typed reading of parsed JSON values, with the reader's error texts.
//
// The command bridge parses the page's text once (nlohmann::json keeps
// integers, unsigned integers and floating-point numbers apart, and a key
// given twice keeps its last value). Records are then read from the parsed
// value with these functions, which fail with texts such as
//   invalid type: floating point `1920.0`, expected u32
//   invalid value: integer `-1`, expected u64
//   unknown variant `Eligible`, expected one of `eligible`, `alreadySlow`, `lowFps`
//
// All functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"

namespace vidora::json_read {

using Json = nlohmann::json;

/// How the error texts name a value that was found: "floating point `1.5`",
/// "integer `7`", "string \"abc\"", "boolean `true`", "null", "sequence", "map".
[[nodiscard]] std::string describe(const Json& value);

[[nodiscard]] Error invalid_type(const Json& found, std::string_view expected);
[[nodiscard]] Error missing_field(std::string_view name);
[[nodiscard]] Error invalid_length(std::size_t length, std::string_view expected);

[[nodiscard]] Expected<std::string> string(const Json& value);
[[nodiscard]] Expected<bool> boolean(const Json& value);
[[nodiscard]] Expected<std::uint64_t> u64(const Json& value);
[[nodiscard]] Expected<std::uint32_t> u32(const Json& value);
/// Any JSON number; integers are taken as floating point.
[[nodiscard]] Expected<double> f64(const Json& value);
[[nodiscard]] Expected<float> f32(const Json& value);

/// Reads a unit variant of an enumeration: a string naming it exactly, or an
/// object with exactly one key that names it and whose value is null.
/// `names` lists the variants in declaration order.
template <typename Enum>
[[nodiscard]] Expected<Enum> variant(const Json& value,
                                     std::span<const std::pair<std::string_view, Enum>> names);

/// The name of `value` in `names`; the first name when it is not listed.
template <typename Enum>
[[nodiscard]] std::string_view variant_text(
    std::span<const std::pair<std::string_view, Enum>> names, Enum value) {
  for (const auto& [text, variant_value] : names) {
    if (variant_value == value) return text;
  }
  return names.front().first;
}

/// The text of an unknown variant: "unknown variant `x`, expected one of `a`, `b`".
[[nodiscard]] Error unknown_variant(std::string_view given,
                                    std::span<const std::string_view> names);

// Implementation of the template.

namespace detail {
struct VariantTag {
  std::string name;
  const Json* payload;  // null for the plain string form
};
Expected<VariantTag> variant_tag(const Json& value);
Expected<void> unit_payload(const VariantTag& tag);
}  // namespace detail

template <typename Enum>
Expected<Enum> variant(const Json& value,
                       std::span<const std::pair<std::string_view, Enum>> names) {
  Expected<detail::VariantTag> tag = detail::variant_tag(value);
  if (!tag) return std::unexpected(tag.error());
  for (const auto& [text, variant_value] : names) {
    if (text != tag->name) continue;
    if (auto unit = detail::unit_payload(*tag); !unit) return std::unexpected(unit.error());
    return variant_value;
  }
  std::string_view listed[16];
  std::size_t count = 0;
  for (const auto& entry : names) {
    if (count < std::size(listed)) listed[count++] = entry.first;
  }
  return std::unexpected(unknown_variant(tag->name, std::span(listed, count)));
}

}  // namespace vidora::json_read
