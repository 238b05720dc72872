// The state that every command shares.
//
// One AppState is built at start-up and lives until the process ends; the
// shell hands a reference to it to each command. Each structure has a lock of
// its own and no operation holds two of them at once (`scan_turns` is no
// such lock: it guards no data, and a scan holds its turn while it takes the
// others one by one). `media_port`, `media_tools` and `preview_folder` are
// fixed when the state is built and are read without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/guarded.h"
#include "core/shared_runs.h"
#include "core/turn_queue.h"
#include "records/video_item.h"
#include "state/cancel_flag.h"
#include "state/media_registry.h"
#include "tools/media_tools.h"

namespace vidora {

struct AppState {
  /// Start-up passes the located tools and the system's temporary folder;
  /// tests pass stand-ins and folders of their own.
  AppState(std::shared_ptr<MediaRegistry> registry, std::uint16_t port, MediaTools tools,
           std::filesystem::path copies_folder)
      : media_registry(std::move(registry)),
        media_port(port),
        media_tools(std::move(tools)),
        preview_folder(std::move(copies_folder)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  std::shared_ptr<MediaRegistry> media_registry;
  const std::uint16_t media_port;
  /// The ffmpeg and ffprobe that every command starts.
  const MediaTools media_tools;
  /// Where preview copies are made and looked for.
  const std::filesystem::path preview_folder;
  /// The records of the last successful scan, by id.
  Guarded<std::map<std::string, VideoItem>> scanned_videos;
  /// The cancel flag of the batch started last; empty until the first batch.
  Guarded<CancelFlag> batch_cancel;
  /// Scans run one at a time, in the order they were called. A scan holds
  /// its turn from before its probes until it has replaced the media
  /// registry's entries and `scanned_videos`, so both always hold the ids of
  /// one scan, and the scan called last leaves its results. It orders whole
  /// scans; it guards no data, and the registry's and the records' own locks
  /// are still taken.
  TurnQueue scan_turns;
  /// Preview copies being made, by the copy's path: calls for the same copy
  /// share one ffmpeg run and its answer (the stream URL or the error).
  SharedRuns<std::filesystem::path, Expected<std::string>> preview_runs;
};

/// "http://127.0.0.1:{port}/video/{id}" for `id`, exactly as passed in.
[[nodiscard]] std::string stream_url(const AppState& state, const std::string& id);

/// Records id -> path (replacing an earlier path under the same id) and
/// returns the stream URL. When the registry's lock is poisoned nothing is
/// recorded, but the URL is still returned. Never fails.
std::string register_media(AppState& state, std::string id, std::filesystem::path path);

/// The file to open for `video`. A record's path is text, and a name that is
/// not valid text (Latin-1 on a UTF-8 system) reaches it with U+FFFD in place
/// of its bad bytes, so the text may name no file or another one. When the
/// media registry holds a file under the video's id whose path, made text, is
/// the video's path, that file is the one the scan found and is returned;
/// otherwise (another id or path, a poisoned registry) the file that the
/// path text names. Takes the registry's lock for one lookup.
[[nodiscard]] std::filesystem::path source_file(AppState& state, const VideoItem& video);

}  // namespace vidora
