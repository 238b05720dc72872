// The cache key that names a video's preview copy.
//
// A copy is reused for as long as its source keeps the same path, length and
// modification second and copies are made the same way, in this run of the
// program and in later ones, so the key is a fixed function of those four
// facts: SipHash-1-3 with a zero key over a byte sequence laid out below.
// Changing that layout, or the recipe's number, renames every copy already
// made (they are then made again; nothing breaks).
//
// The byte sequence, every integer 64-bit little-endian:
//   1. the path, as `split_path` splits it: for a Windows prefix its kind's
//      number, then its parts in order (a drive letter as one byte, a text
//      part as its byte length and its bytes); the bytes of each component,
//      with nothing between them; then, once, a count that starts at 0 and
//      after each component has that component's length added and is rotated
//      right by 2 bits (so "ab/c" and "a/bc" differ);
//   2. 1 and the length in bytes, or 0 when the metadata cannot be read;
//   3. 1 and the whole seconds since 1970-01-01 UTC of the last change, or 0
//      when the metadata cannot be read or the time lies before 1970;
//   4. the number of the recipe that makes the copy. Copies made before
//      recipes had numbers were named by 1 to 3 alone.
//
// Pure functions except `read_source_stamp`; all thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/native_path.h"

namespace vidora {

/// What the key takes from the source's metadata.
struct SourceStamp {
  std::optional<std::uint64_t> length_bytes;
  /// Whole seconds since 1970-01-01 UTC; nothing for an earlier time.
  std::optional<std::uint64_t> modified_unix_seconds;
};

/// The source's length and modification time, links followed; both empty
/// when the metadata cannot be read (a source that is not a regular file has
/// no length to read and counts as unreadable).
[[nodiscard]] SourceStamp read_source_stamp(const std::filesystem::path& source);

/// The key of the copy by recipe `recipe` of a source whose path has the
/// bytes `path_bytes` in the grammar `style`.
[[nodiscard]] std::uint64_t preview_cache_key(std::string_view path_bytes, PathStyle style,
                                              const SourceStamp& stamp, std::uint64_t recipe);

/// The key of the copy of `source` as this system spells it.
[[nodiscard]] std::uint64_t preview_cache_key(const std::filesystem::path& source,
                                              const SourceStamp& stamp, std::uint64_t recipe);

}  // namespace vidora
