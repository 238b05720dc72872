#include "export/whole_mp4.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <system_error>

namespace vidora {
namespace {

using Bytes = std::array<unsigned char, 8>;

std::uint64_t big_endian(const unsigned char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

bool read_at(std::ifstream& in, std::uint64_t offset, Bytes& bytes) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  return static_cast<bool>(in);
}

}  // namespace

std::expected<void, Mp4Flaw> check_whole_mp4(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(Mp4Flaw::kUnreadable);
  if (length == 0) return std::unexpected(Mp4Flaw::kEmpty);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(Mp4Flaw::kUnreadable);

  bool has_index = false;
  std::uint64_t offset = 0;
  while (offset < length) {
    const std::uint64_t left = length - offset;
    Bytes header;
    if (left < header.size()) return std::unexpected(Mp4Flaw::kCutBox);
    if (!read_at(in, offset, header)) return std::unexpected(Mp4Flaw::kUnreadable);
    const std::string_view type(reinterpret_cast<const char*>(header.data()) + 4, 4);
    std::uint64_t size = big_endian(header.data(), 4);
    std::uint64_t header_size = header.size();
    if (size == 1) {
      // The real size follows the type as a 64-bit number.
      Bytes large;
      header_size += large.size();
      if (left < header_size) return std::unexpected(Mp4Flaw::kCutBox);
      if (!read_at(in, offset + header.size(), large)) {
        return std::unexpected(Mp4Flaw::kUnreadable);
      }
      size = big_endian(large.data(), large.size());
    } else if (size == 0) {
      size = left;
    }
    if (size < header_size) return std::unexpected(Mp4Flaw::kBadBoxSize);
    if (size > left) return std::unexpected(Mp4Flaw::kCutBox);
    // An index without any content would index nothing.
    if (type == "moov" && size > header_size) has_index = true;
    offset += size;
  }
  if (!has_index) return std::unexpected(Mp4Flaw::kNoIndex);
  return {};
}

}  // namespace vidora
