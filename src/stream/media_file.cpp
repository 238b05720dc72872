/*
 * Opens a file after checking it is a regular file, measures it by seeking to the end and back,
 * and copies a count of bytes from a stream's current position to a socket in fixed-size chunks.
 */
#include "stream/media_file.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/text.h"

namespace vidora {

Expected<MediaFile> open_media_file(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) return fail(error.message());
  if (!std::filesystem::is_regular_file(status)) {
    return fail("not a regular file: " + path_to_text_lossy(path));
  }
  MediaFile file;
  file.stream.open(path, std::ios::binary);
  if (!file.stream.is_open()) return fail("cannot open " + path_to_text_lossy(path));
  // Seeking back leaves the stream at byte 0; a failed seek leaves the stream failed, which the
  // check below catches.
  file.stream.seekg(0, std::ios::end);
  std::streamoff end = file.stream.tellg();
  file.stream.seekg(0, std::ios::beg);
  if (end < 0 || !file.stream) return fail("cannot read the length of " + path_to_text_lossy(path));
  file.length = static_cast<std::uint64_t>(end);
  return file;
}

Expected<void> copy_file_range_to_socket(std::istream& file, TcpStream& connection,
                                         std::uint64_t byte_count) {
  std::vector<char> buffer(kCopyBufferBytes);
  while (byte_count > 0) {
    std::uint64_t wanted = std::min<std::uint64_t>(byte_count, buffer.size());
    file.read(buffer.data(), static_cast<std::streamsize>(wanted));
    auto got = static_cast<std::size_t>(file.gcount());
    // Bytes already read are sent before the error check, so a read that fails partway still
    // delivers what it got.
    if (got > 0) {
      auto sent = connection.write_all(std::string_view(buffer.data(), got));
      if (!sent) return fail(sent.error().text());
      byte_count -= got;
    }
    if (file.bad()) return fail("reading the file failed");
    // A short read means the end of the file: what is left was announced
    // but no longer exists.
    if (got < wanted) return {};
  }
  return {};
}

}  // namespace vidora
