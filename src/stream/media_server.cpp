#include "stream/media_server.h"

#include <new>
#include <thread>
#include <utility>

#include "platform/detached_thread.h"
#include "stream/media_connection.h"

namespace vidora {
namespace {

class ListenerSource final : public ConnectionSource {
 public:
  explicit ListenerSource(TcpListener listener) : listener_(std::move(listener)) {}

  std::optional<std::expected<TcpStream, SystemError>> accept() override {
    return listener_.accept();
  }

 private:
  TcpListener listener_;
};

}  // namespace

void media_accept_loop(TcpListener listener, std::shared_ptr<MediaRegistry> registry,
                       std::shared_ptr<const MediaServerOptions> options) {
  ListenerSource source(std::move(listener));
  run_accept_loop(
      source,
      [&](TcpStream connection) {
        return start_media_connection_thread(std::move(connection), registry, options);
      },
      [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); });
}

ConnectionStart start_media_connection_thread(TcpStream connection,
                                              std::shared_ptr<MediaRegistry> registry,
                                              std::shared_ptr<const MediaServerOptions> options) {
  try {
    // Detached: a connection lives for one request and nothing waits for
    // it; the thread holds its own handles to the registry and options.
    auto started =
        start_detached_thread([connection = std::move(connection), registry = std::move(registry),
                               options = std::move(options)]() mutable {
          media_connection_thread(std::move(connection), std::move(registry), std::move(options));
        });
    return started ? ConnectionStart::kStarted : ConnectionStart::kFailed;
  } catch (const std::bad_alloc&) {
    // No thread, or no memory for its arguments: the connection, moved into
    // those arguments or still held here, is closed unanswered once the
    // call is over; the page sees a dropped stream, which its video element
    // retries.
    return ConnectionStart::kFailed;
  }
}

}  // namespace vidora
