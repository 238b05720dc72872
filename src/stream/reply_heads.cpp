/*
 * Builds the exact byte strings the media server sends as reply heads: the 200 and 206 heads for
 * file bytes, the 204 OPTIONS reply and the fixed 404. A granted origin adds one
 * Access-Control-Allow-Origin line. In file heads it goes after Accept-Ranges, and in the 204 it
 * goes right after the status line.
 */
#include "stream/reply_heads.h"

#include <fmt/format.h>

namespace vidora {
namespace {

// No origin gives an empty string, so the callers' format strings insert nothing where the line
// would go.
std::string origin_line(const std::optional<std::string>& allowed_origin) {
  if (!allowed_origin) return {};
  return fmt::format("Access-Control-Allow-Origin: {}\r\n", *allowed_origin);
}

// The head of a reply that carries file bytes; `range_line` is empty or a
// whole Content-Range line.
std::string file_head(std::string_view status, std::string_view media_type,
                      std::uint64_t content_length, std::string_view range_line,
                      const std::optional<std::string>& allowed_origin) {
  return fmt::format(
      "HTTP/1.1 {}\r\n"
      "Content-Type: {}\r\n"
      "Content-Length: {}\r\n"
      "{}"
      "Accept-Ranges: bytes\r\n"
      "{}"
      "Connection: close\r\n"
      "\r\n",
      status, media_type, content_length, range_line, origin_line(allowed_origin));
}

}  // namespace

std::string full_reply_head(std::string_view media_type, std::uint64_t length,
                            const std::optional<std::string>& allowed_origin) {
  return file_head("200 OK", media_type, length, "", allowed_origin);
}

std::string partial_reply_head(std::string_view media_type, ByteRange range, std::uint64_t length,
                               const std::optional<std::string>& allowed_origin) {
  // The range is inclusive and needs end >= start. For bytes 2-3 of a 10-byte file this gives
  // Content-Length 2 and "Content-Range: bytes 2-3/10", while `length` stays the whole file's
  // size.
  return file_head("206 Partial Content", media_type, range.end - range.start + 1,
                   fmt::format("Content-Range: bytes {}-{}/{}\r\n", range.start, range.end, length),
                   allowed_origin);
}

std::string options_reply(const std::optional<std::string>& allowed_origin) {
  return fmt::format(
      "HTTP/1.1 204 No Content\r\n"
      "{}"
      "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
      "Access-Control-Allow-Headers: Range\r\n"
      "\r\n",
      origin_line(allowed_origin));
}

// This returns a view of a string literal, which stays valid for the whole program. It never
// carries an origin line.
std::string_view not_found_reply() {
  return "HTTP/1.1 404 Not Found\r\n"
         "Content-Length: 0\r\n"
         "\r\n";
}

}  // namespace vidora
