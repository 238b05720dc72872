// The local media server: the page's video elements load every listed video
// and preview copy from it.
//
// HTTP/1.1 on 127.0.0.1, one request per connection: OPTIONS, HEAD and GET of
// "/video/{id}" with single byte ranges. One accept thread, detached, lives
// as long as the process; each connection gets a detached thread of its own.
// The registry's lock is held only to look an id up and copy its path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "state/media_registry.h"
#include "stream/accept_loop.h"

namespace vidora {

struct MediaServerOptions {
  /// The port the listener is bound to; only requests with a Host header
  /// whose every value names 127.0.0.1 or localhost with this port are
  /// served.
  std::uint16_t port = 0;
  /// Origins of the shell's own page. A request whose Origin header is one of
  /// them gets it back in Access-Control-Allow-Origin; others get no such
  /// line.
  std::vector<std::string> page_origins;
};

/// Accepts connections for as long as the process runs; never returns. A
/// connection that gets no thread is closed unanswered, and failed accepts
/// are retried after a pause (see run_accept_loop).
void media_accept_loop(TcpListener listener, std::shared_ptr<MediaRegistry> registry,
                       std::shared_ptr<const MediaServerOptions> options);

/// Serves `connection` on a detached thread of its own. kFailed when the
/// thread could not be started; the connection is then closed once the call
/// is over.
[[nodiscard]] ConnectionStart start_media_connection_thread(
    TcpStream connection, std::shared_ptr<MediaRegistry> registry,
    std::shared_ptr<const MediaServerOptions> options);

}  // namespace vidora
