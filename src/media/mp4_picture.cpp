#include "media/mp4_picture.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

namespace vidora {
namespace {

using Bytes = std::span<const unsigned char>;

// An index larger than this is not one of ours: a 45-second copy's index
// takes a few dozen kilobytes.
constexpr std::uint64_t kIndexLimitBytes = 64ull * 1024 * 1024;

std::uint64_t big_endian(Bytes bytes) {
  std::uint64_t value = 0;
  for (unsigned char byte : bytes) value = (value << 8) | byte;
  return value;
}

struct BoxHeader {
  std::string_view type;
  std::uint64_t size = 0;         // the whole box, header included
  std::uint64_t header_size = 0;  // 8, or 16 with a 64-bit size
};

// The header at the front of `bytes`, of a box that has at most `room` bytes;
// nothing when it does not fit. A size of 0 reaches to the end of the room; a
// size of 1 is followed by the real size as a 64-bit number.
std::optional<BoxHeader> read_header(Bytes bytes, std::uint64_t room) {
  if (bytes.size() < 8 || room < 8) return std::nullopt;
  BoxHeader header{std::string_view(reinterpret_cast<const char*>(bytes.data()) + 4, 4),
                   big_endian(bytes.first(4)), 8};
  if (header.size == 1) {
    if (bytes.size() < 16) return std::nullopt;
    header.size = big_endian(bytes.subspan(8, 8));
    header.header_size = 16;
  } else if (header.size == 0) {
    header.size = room;
  }
  if (header.size < header.header_size || header.size > room) return std::nullopt;
  return header;
}

struct Box {
  std::string_view type;
  Bytes body;
};

// Takes the box at the front of `rest` off it.
std::optional<Box> take_box(Bytes& rest) {
  auto header = read_header(rest, rest.size());
  if (!header) return std::nullopt;
  Box box{header->type, rest.subspan(header->header_size, header->size - header->header_size)};
  rest = rest.subspan(header->size);
  return box;
}

// The body of the first child box of type `type` inside `parent`.
std::optional<Bytes> child(Bytes parent, std::string_view type) {
  while (auto box = take_box(parent)) {
    if (box->type == type) return box->body;
  }
  return std::nullopt;
}

// A full box's 32-bit field after its version and flags and one more field:
// the handler type of "hdlr", the sample count of "stsz" and "stz2".
std::optional<Bytes> third_word(std::optional<Bytes> body) {
  if (!body || body->size() < 12) return std::nullopt;
  return body->subspan(8, 4);
}

bool is_picture_track(Bytes trak) {
  auto mdia = child(trak, "mdia");
  if (!mdia) return false;
  auto handler = third_word(child(*mdia, "hdlr"));
  if (!handler || std::string_view(reinterpret_cast<const char*>(handler->data()), 4) != "vide") {
    return false;
  }
  auto minf = child(*mdia, "minf");
  auto stbl = minf ? child(*minf, "stbl") : std::nullopt;
  if (!stbl) return false;
  auto samples = third_word(child(*stbl, "stsz"));
  if (!samples) samples = third_word(child(*stbl, "stz2"));
  return samples && big_endian(*samples) > 0;
}

// Reads `count` bytes at `offset`; false when the file ends before.
bool read_at(std::ifstream& in, std::uint64_t offset, std::vector<unsigned char>& bytes) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(in);
}

}  // namespace

std::expected<bool, SystemError> mp4_has_picture(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(system_error_from(error));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(system_error_from(std::make_error_code(std::errc::io_error)));

  // Top-level boxes by their headers alone, until the index.
  std::uint64_t offset = 0;
  std::vector<unsigned char> bytes;
  while (length - offset >= 8) {
    const std::uint64_t left = length - offset;
    bytes.resize(left >= 16 ? 16 : 8);
    if (!read_at(in, offset, bytes)) return false;
    auto header = read_header(bytes, left);
    if (!header) return false;
    if (header->type == "moov") {
      const std::uint64_t index_size = header->size - header->header_size;
      if (index_size > kIndexLimitBytes) return false;
      std::vector<unsigned char> index(index_size);
      if (!read_at(in, offset + header->header_size, index)) return false;
      Bytes tracks(index);
      while (auto box = take_box(tracks)) {
        if (box->type == "trak" && is_picture_track(box->body)) return true;
      }
      return false;
    }
    offset += header->size;
  }
  return false;
}

}  // namespace vidora
