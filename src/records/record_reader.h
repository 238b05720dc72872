// One reader for every record that arrives from the page.
//
// A record type describes its fields once, in declaration order, as a table
// of `RecordField`s; `read_record` then reads either JSON form with the same
// rules and error texts:
//  - object form: members are visited in the byte order of their keys (the
//    parsed object keeps them sorted); unknown keys are skipped whatever their
//    value; a value of the wrong kind fails at once; afterwards the first
//    missing required field, in declaration order, fails with
//    "missing field `name`".
//  - array form: elements are the fields by position. A missing element of a
//    required field fails with "invalid length N, expected <record> with
//    <count> elements", N being that field's position; missing optional
//    fields keep their defaults; too many elements fail with
//    "invalid length N, expected fewer elements in array". Fields marked
//    object-only are not part of it; they come last in the table.
//
// Fields not given keep the values of the default-constructed record, so a
// record's defaults are its member initialisers.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/json_reader.h"

namespace vidora {

/// Which forms carry a field. Fields added after a record's array form was
/// fixed are read by name only, so that arrays keep their length and
/// position rules.
enum class FieldForms : std::uint8_t { kObjectAndArray = 1, kObjectOnly = 2 };

template <typename Record>
struct RecordField {
  std::string_view name;
  bool required;
  /// Reads `value` into the field of `record`.
  Expected<void> (*read)(const json_read::Json& value, Record& record);
  FieldForms forms = FieldForms::kObjectAndArray;
};

namespace detail {
template <typename Pointer>
struct MemberOf;
template <typename Record, typename Value>
struct MemberOf<Value Record::*> {
  using record = Record;
};
}  // namespace detail

/// A `RecordField::read` that reads the value with `Reader` (a function from
/// JSON to `Expected<V>`, such as `json_read::string`) into `Member`:
///   {"id", true, read_field<&VideoItem::id, json_read::string>}
template <auto Member, auto Reader>
Expected<void> read_field(const json_read::Json& value,
                          typename detail::MemberOf<decltype(Member)>::record& record) {
  auto read = Reader(value);
  if (!read) return std::unexpected(read.error());
  record.*Member = std::move(*read);
  return {};
}

template <typename Record>
struct RecordSpec {
  /// How error texts name the record, such as "struct VideoItem".
  std::string_view expecting;
  std::span<const RecordField<Record>> fields;
};

template <typename Record>
[[nodiscard]] Expected<Record> read_record_object(const json_read::Json& object,
                                                  const RecordSpec<Record>& spec) {
  // Iterating anything else would make the JSON library throw.
  if (!object.is_object()) return std::unexpected(json_read::invalid_type(object, spec.expecting));
  Record record{};
  std::vector<bool> seen(spec.fields.size(), false);
  for (auto member = object.begin(); member != object.end(); ++member) {
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
      if (spec.fields[i].name != member.key()) continue;
      if (auto read = spec.fields[i].read(member.value(), record); !read) {
        return std::unexpected(read.error());
      }
      seen[i] = true;
      break;
    }
  }
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].required && !seen[i]) {
      return std::unexpected(json_read::missing_field(spec.fields[i].name));
    }
  }
  return record;
}

template <typename Record>
[[nodiscard]] Expected<Record> read_record_array(const json_read::Json& array,
                                                 const RecordSpec<Record>& spec) {
  if (!array.is_array()) return std::unexpected(json_read::invalid_type(array, spec.expecting));
  const auto positional = static_cast<std::size_t>(
      std::ranges::count(spec.fields, FieldForms::kObjectAndArray, &RecordField<Record>::forms));
  Record record{};
  for (std::size_t i = 0; i < positional; ++i) {
    if (i >= array.size()) {
      if (!spec.fields[i].required) continue;
      return std::unexpected(json_read::invalid_length(
          i, fmt::format("{} with {} elements", spec.expecting, positional)));
    }
    if (auto read = spec.fields[i].read(array[i], record); !read) {
      return std::unexpected(read.error());
    }
  }
  if (array.size() > positional) {
    return std::unexpected(json_read::invalid_length(array.size(), "fewer elements in array"));
  }
  return record;
}

/// Reads a record from its object or array form; any other value fails with
/// "invalid type: ..., expected <record>".
template <typename Record>
[[nodiscard]] Expected<Record> read_record(const json_read::Json& value,
                                           const RecordSpec<Record>& spec) {
  if (value.is_object()) return read_record_object(value, spec);
  if (value.is_array()) return read_record_array(value, spec);
  return std::unexpected(json_read::invalid_type(value, spec.expecting));
}

/// Reads a JSON array of records; each element in either form.
template <typename Record>
[[nodiscard]] Expected<std::vector<Record>> read_record_list(const json_read::Json& value,
                                                             const RecordSpec<Record>& spec) {
  if (!value.is_array()) return std::unexpected(json_read::invalid_type(value, "a sequence"));
  std::vector<Record> records;
  records.reserve(value.size());
  for (const auto& element : value) {
    Expected<Record> record = read_record(element, spec);
    if (!record) return std::unexpected(record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace vidora
