#include "stream/media_connection.h"

#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "stream/access_policy.h"
#include "stream/byte_range.h"
#include "stream/media_file.h"
#include "stream/media_request.h"
#include "stream/mime_type.h"
#include "stream/reply_heads.h"

namespace vidora {
namespace {

Expected<void> send(TcpStream& connection, std::string_view bytes) {
  auto sent = connection.write_all(bytes);
  if (!sent) return fail(sent.error().text());
  return {};
}

// Sends the head, then, unless the request is HEAD, `byte_count` bytes from
// `start` on.
Expected<void> send_file(TcpStream& connection, const MediaRequest& request, MediaFile& file,
                         std::string_view head, std::uint64_t start, std::uint64_t byte_count) {
  if (auto sent = send(connection, head); !sent) return sent;
  if (request.method == "HEAD") return {};
  if (start > 0 && !file.stream.seekg(static_cast<std::streamoff>(start))) {
    return fail("cannot move to the start of the range");
  }
  return copy_file_range_to_socket(file.stream, connection, byte_count);
}

}  // namespace

Expected<void> handle_media_connection(TcpStream& connection, MediaRegistry& registry,
                                       const MediaServerOptions& options) {
  std::array<char, kRequestBufferBytes> buffer;
  auto received = connection.read(buffer.data(), buffer.size());
  if (!received) return fail(received.error().text());
  if (*received == 0) return {};

  const MediaRequest request = parse_media_request(std::string_view(buffer.data(), *received));
  if (!is_allowed_host(request.hosts, options.port)) return send(connection, not_found_reply());
  const std::optional<std::string> origin = granted_origin(request.origin, options.page_origins);
  if (request.method == "OPTIONS") return send(connection, options_reply(origin));

  std::optional<std::string_view> id = media_id_from_target(request.target);
  if (!id) return send(connection, not_found_reply());
  Expected<std::filesystem::path> entry = registry.lookup(std::string(*id));
  // A poisoned registry cannot tell that an id is unknown, so it gets no
  // reply at all: the connection just closes.
  if (!entry && entry.error().is_poisoned()) return std::unexpected(entry.error());
  if (!entry) return send(connection, not_found_reply());
  // A file removed since it was registered is simply not found.
  std::error_code metadata_error;
  std::filesystem::file_status status = std::filesystem::status(*entry, metadata_error);
  if (metadata_error || !std::filesystem::exists(status)) {
    return send(connection, not_found_reply());
  }

  Expected<MediaFile> file = open_media_file(*entry);
  if (!file) return std::unexpected(file.error());
  std::string_view media_type = mime_for_extension(*entry);

  std::optional<ByteRange> range;
  if (request.range) range = parse_range_header(*request.range, file->length);
  if (range) {
    std::uint64_t byte_count = range->end - range->start + 1;
    return send_file(connection, request, *file,
                     partial_reply_head(media_type, *range, file->length, origin), range->start,
                     byte_count);
  }
  return send_file(connection, request, *file, full_reply_head(media_type, file->length, origin), 0,
                   file->length);
}

void media_connection_thread(TcpStream connection, std::shared_ptr<MediaRegistry> registry,
                             std::shared_ptr<const MediaServerOptions> options) noexcept {
  try {
    (void)handle_media_connection(connection, *registry, *options);
  } catch (const std::exception&) {
    // Only this connection fails (for example when memory runs out); the
    // connection is closed as the stack unwinds and the server carries on.
  }
}

}  // namespace vidora
