/*
 * Checks that a file's top-level MP4 boxes, read one header at a time, follow each other up to its
 * whole length and that one of them is a "moov" with content. The first flaw met ends the check.
 */
#include "export/whole_mp4.h"

#include <cstdint>
#include <fstream>
#include <system_error>

#include "media/mp4_box.h"

namespace vidora {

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
    // Each header is read with the file length as its bound. A failed read maps to its flaw, and
    // kInvalid counts as a cut box.
    auto header = read_mp4_box_header_at(in, offset, length);
    if (!header) {
      switch (header.error()) {
        case Mp4BoxFlaw::kBadSize:
          return std::unexpected(Mp4Flaw::kBadBoxSize);
        case Mp4BoxFlaw::kUnreadable:
          return std::unexpected(Mp4Flaw::kUnreadable);
        case Mp4BoxFlaw::kInvalid:
        case Mp4BoxFlaw::kCut:
          return std::unexpected(Mp4Flaw::kCutBox);
      }
    }
    // An index without any content would index nothing.
    if (header->is("moov") && header->size > header->header_size) has_index = true;
    offset += header->size;
  }
  if (!has_index) return std::unexpected(Mp4Flaw::kNoIndex);
  return {};
}

}  // namespace vidora
