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

#include "app/media_registry.h"
#include "platform/socket.h"

namespace vidora {

struct MediaServerOptions {
  /// The port the listener is bound to; only requests whose Host header
  /// names 127.0.0.1 or localhost with this port (or that carry no Host
  /// header) are served.
  std::uint16_t port = 0;
  /// Origins of the shell's own page. A request whose Origin header is one of
  /// them gets it back in Access-Control-Allow-Origin; others get no such
  /// line.
  std::vector<std::string> page_origins;
};

/// Accepts connections for as long as the process runs; never returns in
/// normal operation.
void media_accept_loop(TcpListener listener, std::shared_ptr<MediaRegistry> registry,
                       std::shared_ptr<const MediaServerOptions> options);

}  // namespace vidora
