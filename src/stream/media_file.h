// Opening a registered file for one request, and streaming it.
//
// Each request opens the file anew, so a file that changes on disk is served
// as it is at that moment. A MediaFile belongs to one connection thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>

#include "core/error.h"
#include "platform/socket.h"

namespace vidora {

struct MediaFile {
  std::ifstream stream;  // positioned at the first byte
  std::uint64_t length = 0;
};

/// Opens `path` for reading and reads its length from the open file. Only a
/// regular file (after following links) is opened: a folder, a device or a
/// pipe cannot be sent as a video.
[[nodiscard]] Expected<MediaFile> open_media_file(const std::filesystem::path& path);

/// Bytes read from the file per step of copy_file_range_to_socket.
inline constexpr std::size_t kCopyBufferBytes = 65536;

/// Sends `byte_count` bytes from the file's current position to
/// `connection`, `kCopyBufferBytes` at a time. The end of the file ends the
/// copy with success even when fewer bytes were sent; the first read or
/// write error is returned.
[[nodiscard]] Expected<void> copy_file_range_to_socket(std::istream& file, TcpStream& connection,
                                                       std::uint64_t byte_count);

}  // namespace vidora
