/*
 * Reads MP4 box headers, either from bytes in memory or from a stream at an offset. The stream
 * form reads at most 16 bytes, cut to the room that is left, then hands them to the in-memory
 * reader, which checks the sizes against that room.
 */
#include "media/mp4_box.h"

#include <algorithm>

namespace vidora {
namespace {

constexpr std::size_t kShortHeaderBytes = 8;
constexpr std::size_t kLongHeaderBytes = 16;

}  // namespace

std::uint64_t big_endian_number(std::span<const unsigned char> bytes) {
  std::uint64_t value = 0;
  // Each byte shifts the value up eight bits, so 00 00 01 08 gives 264. With more than eight
  // bytes, the first ones would be pushed out.
  for (unsigned char byte : bytes) value = (value << 8) | byte;
  return value;
}

std::expected<Mp4BoxHeader, Mp4BoxFlaw> read_mp4_box_header(std::span<const unsigned char> bytes,
                                                            std::uint64_t room) {
  // Room under 8 gives kCut even when `bytes` holds more.
  if (bytes.size() < kShortHeaderBytes || room < kShortHeaderBytes) {
    return std::unexpected(Mp4BoxFlaw::kCut);
  }
  Mp4BoxHeader header;
  std::copy_n(bytes.begin() + 4, header.type.size(), header.type.begin());
  header.size = big_endian_number(bytes.first(4));
  header.header_size = kShortHeaderBytes;
  if (header.size == 1) {
    // The 64-bit size must be fully present in `bytes`; it is checked against the room further
    // down.
    if (bytes.size() < kLongHeaderBytes) return std::unexpected(Mp4BoxFlaw::kCut);
    header.size = big_endian_number(bytes.subspan(kShortHeaderBytes, 8));
    header.header_size = kLongHeaderBytes;
  } else if (header.size == 0) {
    // A box at offset 100 of a 1000-byte file gets the size 900.
    header.size = room;
  }
  // This check comes before the room check, so a size of 4 gives kBadSize even when the room is
  // small.
  if (header.size < header.header_size) return std::unexpected(Mp4BoxFlaw::kBadSize);
  if (header.size > room) return std::unexpected(Mp4BoxFlaw::kCut);
  return header;
}

std::expected<Mp4BoxHeader, Mp4BoxFlaw> read_mp4_box_header_at(std::istream& in,
                                                               std::uint64_t offset,
                                                               std::uint64_t length) {
  // An offset at or past the end gives a room of 0, not a wrapped-around unsigned number.
  const std::uint64_t room = offset < length ? length - offset : 0;
  std::array<unsigned char, kLongHeaderBytes> buffer{};
  const auto bytes = std::span(buffer).first(static_cast<std::size_t>(
      std::min<std::uint64_t>(room, static_cast<std::uint64_t>(buffer.size()))));
  if (!read_bytes_at(in, offset, bytes)) return std::unexpected(Mp4BoxFlaw::kUnreadable);
  return read_mp4_box_header(bytes, room);
}

bool read_bytes_at(std::istream& in, std::uint64_t offset, std::span<unsigned char> bytes) {
  // seekg clears eofbit first, so a stream that reached its end on an earlier read can be read
  // again. A failbit left by an earlier failure stays set and makes this read fail.
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(in);
}

}  // namespace vidora
