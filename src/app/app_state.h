// The state that every command shares.
//
// One AppState is built at start-up and lives until the process ends; the
// shell hands a reference to it to each command. Each structure has a lock of
// its own and no operation holds two of them at once. `media_port` never
// changes after start-up and is read without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "app/media_registry.h"
#include "core/guarded.h"
#include "media/video_item.h"

namespace vidora {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct AppState {
  AppState(std::shared_ptr<MediaRegistry> registry, std::uint16_t port)
      : media_registry(std::move(registry)), media_port(port) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  std::shared_ptr<MediaRegistry> media_registry;
  const std::uint16_t media_port;
  /// The records of the last successful scan, by id.
  Guarded<std::map<std::string, VideoItem>> scanned_videos;
  /// The cancel flag of the batch started last; empty until the first batch.
  Guarded<CancelFlag> batch_cancel;
};

/// "http://127.0.0.1:{port}/video/{id}" for `id`, exactly as passed in.
[[nodiscard]] std::string stream_url(const AppState& state, const std::string& id);

/// Records id -> path (replacing an earlier path under the same id) and
/// returns the stream URL. When the registry's lock is poisoned nothing is
/// recorded, but the URL is still returned. Never fails.
std::string register_media(AppState& state, std::string id, std::filesystem::path path);

}  // namespace vidora
