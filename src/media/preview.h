// Preview copies: light H.264 copies of videos the page cannot play.
//
// A copy holds the first 45 seconds of its source, at most 720 pixels on the
// shorter side, 30 frames per second, 8-bit 4:2:0, and lives in the state's
// preview folder (the system's temporary folder) under a name built from the
// video's id and a cache key of the source and of the recipe that makes the
// copy (`preview_key.h`). A copy that exists is reused, in this run and in
// later ones; nothing deletes it but the call that finds it without a
// picture (`mp4_picture.h`).
// ffmpeg writes each new copy under a private name and the copy takes its
// final name only when ffmpeg succeeded and the file holds a picture, so a
// failed or interrupted run, or one of a source with sound alone, never
// leaves a file that a later call would serve as a finished copy.
//
// Threads: `prepare_preview_proxy` runs on the calling thread and blocks it
// for the whole ffmpeg run; the media registry's lock is held only for the
// lookup and the registration, never during the run. Calls for the same copy
// while one is being made (through `AppState::preview_runs`) wait for that
// one run and give its answer, URL or error alike; a call after a failed run
// tries again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "records/video_item.h"
#include "state/app_state.h"

namespace vidora {

/// Makes or reuses the copy of the registered video `id` with the state's
/// ffmpeg, registers it under id + "_proxy" and answers its stream URL.
/// Errors: "Vídeo não encontrado." (unknown id, or the registry's lock
/// poisoned); "Erro ao gerar prévia leve: " and the system's text (ffmpeg
/// cannot be started, or the finished copy cannot be put in place); "Não foi
/// possível gerar a prévia compatível deste vídeo." (ffmpeg failed, or its
/// copy holds no picture).
[[nodiscard]] Expected<std::string> prepare_preview_proxy(const std::string& id, AppState& state);

/// "vidora_preview_" + id + "_" + the key as 16 lower-case hex digits + ".mp4".
[[nodiscard]] std::string preview_file_name(const std::string& id, std::uint64_t key);

/// The number of the recipe that `preview_ffmpeg_args` writes out, part of
/// every copy's name (`preview_key.h`). Raise it whenever those arguments
/// change for some source, so that copies made the earlier way are not found
/// but made anew: nothing else would ever replace them.
inline constexpr std::uint64_t kPreviewRecipe = 1;

/// ffmpeg's arguments for a copy of `source` written to `output`. `video` is
/// the source's scanned record: the copy takes the picture it describes and
/// deinterlaces one that is interlaced; a default record leaves both to
/// ffmpeg's own choice.
[[nodiscard]] std::vector<std::string> preview_ffmpeg_args(const std::filesystem::path& source,
                                                           const std::filesystem::path& output,
                                                           const VideoItem& video);

}  // namespace vidora
