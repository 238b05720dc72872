/*
 * Parses the first range of a "bytes=" value into inclusive positions clamped to the file size;
 * anything malformed, reversed or starting past the last byte yields nothing, which the tests
 * treat as sending the whole file.
 */
#include "stream/byte_range.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"

namespace vidora {
namespace {

// An optional single "+" and one or more ASCII digits that fit in 64 bits.
std::optional<std::uint64_t> parse_position(std::string_view text) {
  // from_chars takes no sign, so one "+" is dropped here; a second one makes from_chars fail at
  // once.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // A number too large for 64 bits gives result_out_of_range, and trailing characters leave stop
  // short of end.
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ByteRange> parse_range_header(std::string_view value, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!value.starts_with(kUnit)) return std::nullopt;
  value.remove_prefix(kUnit.size());
  std::string_view first_range = trim(value.substr(0, value.find(',')));

  std::size_t dash = first_range.find('-');
  // A zero size is refused before size - 1 would wrap around.
  if (dash == std::string_view::npos || size == 0) return std::nullopt;
  std::string_view first = first_range.substr(0, dash);
  std::string_view second = first_range.substr(dash + 1);

  ByteRange range;
  if (first.empty()) {
    // "-N": the last N bytes.
    if (second.empty()) return std::nullopt;
    std::optional<std::uint64_t> suffix = parse_position(second);
    if (!suffix) return std::nullopt;
    // With size 1000, "-100" gives start 900; "-0" gives start 1000, which the final check
    // refuses.
    range.start = *suffix >= size ? 0 : size - *suffix;
    range.end = size - 1;
  } else {
    std::optional<std::uint64_t> start = parse_position(first);
    if (!start) return std::nullopt;
    range.start = *start;
    range.end = size - 1;
    if (!second.empty()) {
      std::optional<std::uint64_t> end = parse_position(second);
      if (!end) return std::nullopt;
      range.end = std::min(*end, size - 1);
    }
  }
  // Catches "bytes=1000-" on 1000 bytes and "500-100".
  if (range.start >= size || range.start > range.end) return std::nullopt;
  return range;
}

}  // namespace vidora
