// The box headers of an MP4 file (ISO base media file format).
//
// A box begins with its size as a 32-bit big-endian number and its
// four-letter type. The size 1 means that the real size follows the type as
// a 64-bit number; the size 0 means that the box reaches to the end of what
// holds it (the file, or its parent box). The size counts the header too.
// Both checks of files that ffmpeg wrote (the export's whole-file check and
// the preview copy's picture check) walk boxes through this one reading.
//
// Pure and thread-safe, but for the reads from a stream, which use only the
// stream they are given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <istream>
#include <span>
#include <string_view>

namespace vidora {

struct Mp4BoxHeader {
  std::array<char, 4> type{};
  /// The whole box, header included.
  std::uint64_t size = 0;
  /// 8, or 16 with a 64-bit size.
  std::uint64_t header_size = 0;

  [[nodiscard]] bool is(std::string_view name) const {
    return std::string_view(type.data(), type.size()) == name;
  }
};

/// What keeps a box header from being read.
enum class Mp4BoxFlaw : std::uint8_t {
  kInvalid = 0,
  /// The header, or the box it announces, runs past the room it has.
  kCut = 1,
  /// The box claims to be shorter than its own header.
  kBadSize = 2,
  /// The file could not be read where the header is.
  kUnreadable = 3,
};

/// The header at the front of `bytes`, of a box that may take at most `room`
/// bytes; `bytes` holds the box's first 16 bytes, or all there are.
[[nodiscard]] std::expected<Mp4BoxHeader, Mp4BoxFlaw> read_mp4_box_header(
    std::span<const unsigned char> bytes, std::uint64_t room);

/// The header of the box at `offset` of the file `in`, `length` bytes long.
[[nodiscard]] std::expected<Mp4BoxHeader, Mp4BoxFlaw> read_mp4_box_header_at(std::istream& in,
                                                                             std::uint64_t offset,
                                                                             std::uint64_t length);

/// Reads `bytes.size()` bytes of `in` at `offset`; false when the file ends
/// before or cannot be read.
[[nodiscard]] bool read_bytes_at(std::istream& in, std::uint64_t offset,
                                 std::span<unsigned char> bytes);

/// The unsigned big-endian number in `bytes` (at most eight of them).
[[nodiscard]] std::uint64_t big_endian_number(std::span<const unsigned char> bytes);

}  // namespace vidora
