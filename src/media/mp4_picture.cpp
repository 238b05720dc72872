#include "media/mp4_picture.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "media/mp4_box.h"

namespace vidora {
namespace {

using Bytes = std::span<const unsigned char>;

// An index larger than this is not one of ours: a 45-second copy's index
// takes a few dozen kilobytes.
constexpr std::uint64_t kIndexLimitBytes = 64ull * 1024 * 1024;

struct Box {
  Mp4BoxHeader header;
  Bytes body;
};

// Takes the box at the front of `rest` off it.
std::optional<Box> take_box(Bytes& rest) {
  auto header = read_mp4_box_header(rest, rest.size());
  if (!header) return std::nullopt;
  Box box{*header, rest.subspan(header->header_size, header->size - header->header_size)};
  rest = rest.subspan(header->size);
  return box;
}

// The body of the first child box of type `type` inside `parent`.
std::optional<Bytes> child(Bytes parent, std::string_view type) {
  while (auto box = take_box(parent)) {
    if (box->header.is(type)) return box->body;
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
  return samples && big_endian_number(*samples) > 0;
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
  while (length - offset >= 8) {
    auto header = read_mp4_box_header_at(in, offset, length);
    if (!header) return false;
    if (header->is("moov")) {
      const std::uint64_t index_size = header->size - header->header_size;
      if (index_size > kIndexLimitBytes) return false;
      std::vector<unsigned char> index(index_size);
      if (!read_bytes_at(in, offset + header->header_size, index)) return false;
      Bytes tracks(index);
      while (auto box = take_box(tracks)) {
        if (box->header.is("trak") && is_picture_track(box->body)) return true;
      }
      return false;
    }
    offset += header->size;
  }
  return false;
}

}  // namespace vidora
