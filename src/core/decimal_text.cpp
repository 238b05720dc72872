#include "core/decimal_text.h"

#include <algorithm>
#include <charconv>

namespace vidora {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// from_chars takes a "-" but no "+"; a "+" is dropped here so that what
// follows must be unsigned.
std::string_view without_plus(std::string_view text, bool& ok) {
  ok = true;
  if (!text.starts_with('+')) return text;
  text.remove_prefix(1);
  if (text.starts_with('+') || text.starts_with('-')) ok = false;
  return text;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  bool ok;
  text = without_plus(text, ok);
  // from_chars also reads "nan(...)", which is not a number's text here.
  if (!ok || text.empty() || text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0.0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_decimal_integer(std::string_view text) {
  bool ok;
  text = without_plus(text, ok);
  if (!ok) return std::nullopt;
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || !std::ranges::all_of(digits, is_digit)) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace vidora
