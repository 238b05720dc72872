// The folder scan: list a folder's videos, register them with the media
// server, probe them in parallel and make them the current list.
//
// Runs on the calling thread, which waits for the probe threads it starts
// (see probe_pool.h). Scans of one AppState run one at a time, in the order
// they were called: each lines up in `scan_turns` on arrival, validates and
// lists its folder, then waits for its turn and holds it until it has
// replaced `scanned_videos`. Within its turn it takes the media registry's
// lock once, to install the new files, and `scanned_videos`' lock once,
// never two at once. The answer is a list of independent records owned by
// the caller.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "media/probe_pool.h"
#include "records/video_item.h"
#include "state/app_state.h"

namespace vidora {

/// The videos directly in the folder `path`, in name order, each probed and
/// given an id ("v0001", ...). When at least one probe succeeded, the media
/// registry's entries are replaced by the listed files under their ids and
/// `scanned_videos` by the new records; a scan that ends in an error leaves
/// both as they were, so the earlier list's addresses keep serving its own
/// files. A file whose probe fails is left out, so ids may have gaps.
/// Waits while an earlier scan of the same state runs; a folder that is
/// refused (not a folder, no videos, cannot be listed) is answered without
/// waiting. Probes with the state's ffprobe, on as many threads as
/// `probe_thread_count` gives for this machine.
[[nodiscard]] Expected<std::vector<VideoItem>> scan_folder(const std::string& path,
                                                           AppState& state);

/// The id of the file at 0-based `index`: "v" and index + 1 in at least four
/// digits.
[[nodiscard]] std::string scan_id(std::size_t index);

/// The job of the listed file at `index`, with the stream URL that the file
/// has once the scan installs its list. Registers nothing.
[[nodiscard]] ProbeJob make_video_entry(const std::filesystem::path& path, std::size_t index,
                                        const AppState& state);

/// The records by id, each a copy.
[[nodiscard]] std::map<std::string, VideoItem> index_scanned_videos(
    const std::vector<VideoItem>& records);

}  // namespace vidora
