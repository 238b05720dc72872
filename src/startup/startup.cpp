#include "startup/startup.h"

#include <utility>

#include "platform/detached_thread.h"
#include "platform/socket.h"
#include "platform/system_info.h"
#include "stream/media_server.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

constexpr const char* kMediaServerFailure = "Falha ao iniciar servidor local de mídia";

}  // namespace

std::string startup_failure_report(const StartupFailure& failure) {
  return failure.message + ": \"" + failure.inner + "\"";
}

std::expected<std::unique_ptr<AppState>, StartupFailure> start_core(const StartupOptions& options) {
  auto listener = TcpListener::bind_loopback(0);
  if (!listener) {
    return std::unexpected(
        StartupFailure{kMediaServerFailure,
                       "Falha ao iniciar servidor de prévia local: " + listener.error().text()});
  }
  auto port = listener->local_port();
  if (!port) {
    return std::unexpected(
        StartupFailure{kMediaServerFailure, "Falha ao obter porta local: " + port.error().text()});
  }

  auto registry = std::make_shared<MediaRegistry>();
  auto server_options =
      std::make_shared<const MediaServerOptions>(MediaServerOptions{*port, options.page_origins});
  // Detached on purpose: the server answers the page for as long as the
  // process lives, and nothing ever stops it.
  auto accepting =
      start_detached_thread([listener = std::move(*listener), registry, server_options]() mutable {
        media_accept_loop(std::move(listener), registry, server_options);
      });
  if (!accepting) {
    return std::unexpected(StartupFailure{kMediaServerFailure, accepting.error().text()});
  }
  // Located once: every command of this run starts the same programs.
  return std::make_unique<AppState>(std::move(registry), *port, locate_media_tools(),
                                    temp_directory());
}

}  // namespace vidora
