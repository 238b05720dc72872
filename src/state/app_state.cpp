/*
 * Builds stream URLs from the state's fixed port, records id-to-path entries in the shared media
 * registry through register_media, and chooses which file a video record opens.
 */
#include "state/app_state.h"

#include <fmt/format.h>

#include "core/text.h"
#include "platform/native_path.h"

namespace vidora {

std::string stream_url(const AppState& state, const std::string& id) {
  return fmt::format("http://127.0.0.1:{}/video/{}", state.media_port, id);
}

std::string register_media(AppState& state, std::string id, std::filesystem::path path) {
  std::string url = stream_url(state, id);
  state.media_registry->insert(std::move(id), std::move(path));
  return url;
}

std::filesystem::path source_file(AppState& state, const VideoItem& video) {
  Expected<std::filesystem::path> scanned = state.media_registry->lookup(video.id);
  // The scan's file wins only when both the id and the path text match; a poisoned registry or a
  // missing id fails the first test and falls through to decoding the text.
  if (scanned && path_to_text_lossy(*scanned) == video.path) return std::move(*scanned);
  return path_from_utf8(video.path);
}

}  // namespace vidora
