// One connection of the media server: one request, one reply.
//
// Runs on a detached thread of its own, which owns the connection and its
// own handles to the registry and the options. The registry's lock is held
// only to look the id up and copy the path out, never during file or socket
// work. After the reply, or at the first error, the file is closed and then
// the connection.
#pragma once

#include <cstddef>
#include <memory>

#include "core/error.h"
#include "platform/socket.h"
#include "state/media_registry.h"
#include "stream/media_server.h"

namespace vidora {

/// The most the server reads of a request: one receive of this many bytes.
/// Whatever arrives later or beyond it is not seen.
inline constexpr std::size_t kRequestBufferBytes = 4096;

/// Serves one request on `connection`. Errors (a failed receive, a poisoned
/// registry, a file that cannot be opened, a failed send) end the connection
/// with whatever was sent so far; nothing is retried.
[[nodiscard]] Expected<void> handle_media_connection(TcpStream& connection, MediaRegistry& registry,
                                                     const MediaServerOptions& options);

/// The body of a connection thread: serves the request and discards its
/// error. A failure that throws ends this connection only, never the
/// process.
void media_connection_thread(TcpStream connection, std::shared_ptr<MediaRegistry> registry,
                             std::shared_ptr<const MediaServerOptions> options) noexcept;

}  // namespace vidora
