#include "stream/media_server.h"

#include <system_error>
#include <thread>
#include <utility>

#include "stream/media_connection.h"

namespace vidora {

void media_accept_loop(TcpListener listener, std::shared_ptr<MediaRegistry> registry,
                       std::shared_ptr<const MediaServerOptions> options) {
  while (true) {
    auto connection = listener.accept();
    // A failed accept concerns that one connection; wait for the next.
    if (!connection) continue;
    try {
      // Detached: a connection lives for one request and nothing waits for
      // it; the thread holds its own handles to the registry and options.
      std::thread(media_connection_thread, std::move(*connection), registry, options).detach();
    } catch (const std::system_error&) {
      // The thread could not be started. Its arguments, the connection
      // among them, are already destroyed, which closed it. Without threads
      // no connection can be served, so the server stops here and the
      // listener closes with it.
      return;
    }
  }
}

}  // namespace vidora
