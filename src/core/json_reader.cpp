/*
 * Builds the reader's error texts and the typed readers of single JSON values. describe names a
 * found value by its JSON kind, and the error builders wrap it or a name into a kFailed Error. The
 * typed readers test the stored kind before converting, so a float never passes as an integer and
 * a string never as a number. The variant helpers split a tag into name and payload for the
 * template in the header.
 */
#include "core/json_reader.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "core/json_writer.h"

namespace vidora::json_read {
namespace {

// A number as the error texts show it: a float always with a decimal point.
std::string float_text(double value) {
  JsonWriter writer;
  writer.f64(value);
  std::string text = writer.take();
  // When the writer gives "null" for the value, the text is chosen here so the error still names
  // the number: NaN, or inf and -inf by sign.
  if (text == "null") {
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "inf" : "-inf";
  }
  return text;
}

std::string debug_quoted(const std::string& text) {
  // JSON escaping is close enough to a programmer's quoted form.
  return json_quote(text);
}

}  // namespace

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", float_text(value.get<double>()));
    case Json::value_t::string:
      return "string " + debug_quoted(value.get<std::string>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    // Reached for the library's remaining kinds, binary and discarded.
    default:
      return "value";
  }
}

Error invalid_type(const Json& found, std::string_view expected) {
  return Error{fmt::format("invalid type: {}, expected {}", describe(found), expected)};
}

Error missing_field(std::string_view name) {
  return Error{fmt::format("missing field `{}`", name)};
}

Error invalid_length(std::size_t length, std::string_view expected) {
  return Error{fmt::format("invalid length {}, expected {}", length, expected)};
}

Error unknown_variant(std::string_view given, std::span<const std::string_view> names) {
  std::string listed;
  for (std::string_view name : names) {
    if (!listed.empty()) listed += ", ";
    listed += fmt::format("`{}`", name);
  }
  return Error{fmt::format("unknown variant `{}`, expected one of {}", given, listed)};
}

Expected<std::string> string(const Json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

Expected<bool> boolean(const Json& value) {
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

namespace {

Expected<std::uint64_t> unsigned_within(const Json& value, std::uint64_t max,
                                        std::string_view expected) {
  // Only the two integer kinds pass; a float such as 5.0 falls through to invalid_type even when
  // it is whole.
  if (value.is_number_unsigned()) {
    auto number = value.get<std::uint64_t>();
    if (number > max) {
      return fail(fmt::format("invalid value: {}, expected {}", describe(value), expected));
    }
    return number;
  }
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    // The sign is tested before the cast, so -1 is reported as "invalid value: integer `-1`"
    // instead of wrapping to a huge unsigned number.
    if (number < 0 || static_cast<std::uint64_t>(number) > max) {
      return fail(fmt::format("invalid value: {}, expected {}", describe(value), expected));
    }
    return static_cast<std::uint64_t>(number);
  }
  return std::unexpected(invalid_type(value, expected));
}

}  // namespace

Expected<std::uint64_t> u64(const Json& value) {
  return unsigned_within(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Expected<std::uint32_t> u32(const Json& value) {
  auto number = unsigned_within(value, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!number) return std::unexpected(number.error());
  // The bound passed above means this narrowing loses nothing: 4294967295 passes, and 4294967296
  // was already refused.
  return static_cast<std::uint32_t>(*number);
}

Expected<double> f64(const Json& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
  // Integers convert too; 18446744073709551615 becomes the nearest double, 2^64.
  return value.get<double>();
}

Expected<float> f32(const Json& value) {
  if (!value.is_number()) return std::unexpected(invalid_type(value, "f32"));
  double number = value.get<double>();
  // Converting a double beyond the float range is undefined; such a number
  // reads as the infinity of its sign, as IEEE rounding would give.
  if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
    // For example 1e39 lies past the float maximum of about 3.4e38 and reads as positive infinity.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return number > 0 ? kInfinity : -kInfinity;
  }
  return static_cast<float>(number);
}

namespace detail {

Expected<VariantTag> variant_tag(const Json& value) {
  if (value.is_string()) return VariantTag{value.get<std::string>(), nullptr};
  if (value.is_object()) {
    // Both {} and an object with two keys fail here, before any name is compared.
    if (value.size() != 1) return fail("invalid value: map, expected map with a single key");
    auto member = value.begin();
    // The key is copied into the tag, but the payload pointer refers into value and is valid only
    // as long as value is.
    return VariantTag{member.key(), &member.value()};
  }
  return std::unexpected(invalid_type(value, "string or map"));
}

Expected<void> unit_payload(const VariantTag& tag) {
  // An absent payload (the string form) and an explicit JSON null both count as a unit variant;
  // {"fast":1} fails with "expected unit variant".
  if (tag.payload != nullptr && !tag.payload->is_null()) {
    return std::unexpected(invalid_type(*tag.payload, "unit variant"));
  }
  return {};
}

}  // namespace detail
}  // namespace vidora::json_read
