/*
 * Computes a preview copy's 64-bit cache key by feeding a SipHash hasher the split source path,
 * then the source's length and modification time, then the recipe number, in that fixed order.
 * read_source_stamp supplies the two source values, and the second preview_cache_key fills in the
 * system's own path bytes and grammar.
 */
#include "media/preview_key.h"

#include <bit>
#include <chrono>
#include <system_error>

#include "media/path_components.h"
#include "media/siphash.h"

namespace vidora {
namespace {

void feed_path(SipHasher& hasher, std::string_view path_bytes, PathStyle style) {
  SplitPath split = split_path(path_bytes, style);
  if (split.prefix) {
    hasher.write_u64_le(static_cast<std::uint64_t>(split.prefix->kind));
    // Only the disk kinds set a drive, so only they add this byte.
    if (split.prefix->drive != 0) hasher.write_u8(static_cast<std::uint8_t>(split.prefix->drive));
    for (std::string_view part : split.prefix->parts) {
      // Each part's length goes before its bytes, so the split between server and share counts.
      hasher.write_u64_le(part.size());
      hasher.write(part);
    }
  }
  std::uint64_t count = 0;
  for (std::string_view component : split.components) {
    hasher.write(component);
    // Component bytes go in with no separator, so this folded count of lengths is what tells
    // "a","bc" from "ab","c".
    count = std::rotr(count + component.size(), 2);
  }
  hasher.write_u64_le(count);
}

void feed_optional(SipHasher& hasher, const std::optional<std::uint64_t>& value) {
  if (!value) {
    // A tag of 0 or 1 goes first, so an absent value never hashes like a present 0.
    hasher.write_u64_le(0);
    return;
  }
  hasher.write_u64_le(1);
  hasher.write_u64_le(*value);
}

}  // namespace

SourceStamp read_source_stamp(const std::filesystem::path& source) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::uintmax_t length = fs::file_size(source, error);
  // Any failure gives an empty stamp, with both values absent rather than just one.
  if (error) return {};
  fs::file_time_type modified = fs::last_write_time(source, error);
  if (error) return {};

  SourceStamp stamp;
  stamp.length_bytes = length;
  auto since_epoch = std::chrono::file_clock::to_sys(modified).time_since_epoch();
  // A time before the epoch leaves the seconds absent; later times are truncated to whole seconds.
  if (since_epoch >= since_epoch.zero()) {
    stamp.modified_unix_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  }
  return stamp;
}

std::uint64_t preview_cache_key(std::string_view path_bytes, PathStyle style,
                                const SourceStamp& stamp, std::uint64_t recipe) {
  SipHasher hasher = siphash13_zero_key();
  feed_path(hasher, path_bytes, style);
  feed_optional(hasher, stamp.length_bytes);
  feed_optional(hasher, stamp.modified_unix_seconds);
  hasher.write_u64_le(recipe);
  return hasher.finish();
}

std::uint64_t preview_cache_key(const std::filesystem::path& source, const SourceStamp& stamp,
                                std::uint64_t recipe) {
  return preview_cache_key(native_path_bytes(source), native_path_style(), stamp, recipe);
}

}  // namespace vidora
