// Compact JSON text, written token by token.
//
// Records leave the core as JSON objects whose keys stand in a fixed order,
// with nothing between tokens. Numbers keep their type: a 64-bit float is
// written in the shortest form that reads back to the same double, a 32-bit
// float in the shortest form that reads back to the same float (0.01, not
// 0.009999999776482582); whole values keep one decimal (30.0, -0.0), and a
// value that is not finite becomes null.
//
// The writer does not check that the calls form valid JSON; it only places
// the commas and colons. Not thread-safe; one writer per text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vidora {

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  /// Writes a member name; returns the writer for the value that follows.
  JsonWriter& key(std::string_view name);

  void string(std::string_view text);
  void boolean(bool value);
  void null();
  void u64(std::uint64_t value);
  void i64(std::int64_t value);
  void f64(double value);
  void f32(float value);
  /// Inserts a value that is already JSON text, unchanged.
  void raw(std::string_view json);

  /// The text written so far; the writer is empty afterwards.
  [[nodiscard]] std::string take();

 private:
  void before_value();

  std::string out_;
  // One entry per open object or array: whether it has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

/// `text` as a JSON string literal, quotes included.
[[nodiscard]] std::string json_quote(std::string_view text);

}  // namespace vidora
