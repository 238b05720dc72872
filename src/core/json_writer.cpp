/*
 * Builds compact JSON text in one string, token by token, as the caller issues calls. Every value
 * method first calls before_value, which reads a stack of per-container "has a member" flags and
 * an after-key flag to decide whether a comma goes first. begin_* push a flag and end_* pop it.
 * take hands over the text and resets all of that state.
 */
#include "core/json_writer.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace vidora {
namespace {

// Only quote, backslash and bytes below 0x20 are escaped. '/', 0x7f and every byte from 0x80 up
// are copied as they are, so UTF-8 passes through byte for byte.
void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(kHex[(c >> 4) & 0xf]);
          out.push_back(kHex[c & 0xf]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

// Shortest round-trip text of a float or double, with ".0" added to a whole
// number so that the reader sees a floating-point value again.
template <typename Float>
void append_float(std::string& out, Float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  out += text;
  // A whole number such as 30.0 comes back as "30". Text that has a point or an exponent already
  // reads as a float, so only text with neither gets ".0".
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

}  // namespace

// A value right after a key takes no comma, because key already placed one before the name. Inside
// a container, a comma goes before every member but the first. At top level nothing is added.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) out_.push_back(',');
    has_member_.back() = true;
  }
}

void JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  has_member_.push_back(false);
}

void JsonWriter::end_object() {
  has_member_.pop_back();
  out_.push_back('}');
}

void JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  has_member_.push_back(false);
}

void JsonWriter::end_array() {
  has_member_.pop_back();
  out_.push_back(']');
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_escaped(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

void JsonWriter::string(std::string_view text) {
  before_value();
  append_escaped(out_, text);
}

void JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void JsonWriter::null() {
  before_value();
  out_ += "null";
}

void JsonWriter::u64(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::i64(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void JsonWriter::f64(double value) {
  before_value();
  append_float(out_, value);
}

void JsonWriter::f32(float value) {
  before_value();
  append_float(out_, value);
}

void JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
}

// out_ is cleared after the move because a moved-from string is valid but unspecified. The stack
// and the flag are reset too, so an unclosed text leaves nothing behind for the next one.
std::string JsonWriter::take() {
  std::string text = std::move(out_);
  out_.clear();
  has_member_.clear();
  after_key_ = false;
  return text;
}

std::string json_quote(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

}  // namespace vidora
