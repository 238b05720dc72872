// The exposure analysis behind the automatic look.
//
// `analyze_exposure` measures three frames of a video with ffmpeg and derives
// that video's colour parameters and a summary of its corrections. It shares
// nothing: any number of threads may run it at once, each starting its own
// ffmpeg, and each call blocks its thread until ffmpeg has ended. Nothing is
// kept between calls.
#pragma once

#include <string>

#include "core/error.h"
#include "filters/analysis_result.h"
#include "filters/exposure_derivation.h"
#include "filters/exposure_measurement.h"
#include "records/video_item.h"
#include "state/app_state.h"

namespace vidora {

/// Analyses `video` (its id, path, durationSec and isHdr) with the ffmpeg
/// that find_tool names. Never fails: whatever ffmpeg does not measure takes
/// its default.
[[nodiscard]] AnalysisResult analyze_exposure(const VideoItem& video);

/// `analyze_exposure` with the program `ffmpeg`; the seam for tests. ffmpeg's
/// exit status is not looked at, only what it printed.
[[nodiscard]] AnalysisResult analyze_exposure_with(const std::string& ffmpeg,
                                                   const VideoItem& video);

/// The page's `analyze_video`: analyses the scanned video `id` (exact text).
/// Errors: "Erro interno de estado." when the video map's lock is poisoned,
/// "Vídeo não encontrado." when no scanned video has that id. The map's lock
/// is held only to copy the record, never while ffmpeg runs.
[[nodiscard]] Expected<AnalysisResult> analyze_video(const std::string& id, AppState& state);

/// `analyze_video` with the program `ffmpeg`; the seam for tests.
[[nodiscard]] Expected<AnalysisResult> analyze_video_with(const std::string& ffmpeg,
                                                          const std::string& id, AppState& state);

}  // namespace vidora
