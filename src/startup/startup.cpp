#include "startup/startup.h"

#include <system_error>
#include <thread>
#include <utility>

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
  try {
    // Detached on purpose: the server answers the page for as long as the
    // process lives, and nothing ever stops it.
    std::thread(media_accept_loop, std::move(*listener), registry, server_options).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(StartupFailure{kMediaServerFailure, error.what()});
  }
  // Located once: every command of this run starts the same programs.
  return std::make_unique<AppState>(std::move(registry), *port, locate_media_tools(),
                                    temp_directory());
}

}  // namespace vidora
