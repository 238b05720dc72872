#include "state/app_state.h"

#include <fmt/format.h>

namespace vidora {

std::string stream_url(const AppState& state, const std::string& id) {
  return fmt::format("http://127.0.0.1:{}/video/{}", state.media_port, id);
}

std::string register_media(AppState& state, std::string id, std::filesystem::path path) {
  std::string url = stream_url(state, id);
  state.media_registry->insert(std::move(id), std::move(path));
  return url;
}

}  // namespace vidora
