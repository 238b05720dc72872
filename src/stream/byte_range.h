// Single byte ranges of HTTP Range headers.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vidora {

/// Positions of the first and last byte, both inclusive; start < file size
/// and start <= end.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

/// The byte range that a Range header value asks for in a file of `size`
/// bytes, or nothing when the value is not a satisfiable "bytes=" range.
/// Only the first range of a list is used; an end past the file is cut to
/// its last byte, and "-N" means the last N bytes.
[[nodiscard]] std::optional<ByteRange> parse_range_header(std::string_view value,
                                                          std::uint64_t size);

}  // namespace vidora
