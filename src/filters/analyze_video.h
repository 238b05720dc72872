// The page's `analyze_video` command: the exposure analysis of one scanned
// video.
//
// Runs on the calling thread and blocks it while ffmpeg runs; the scanned
// videos' lock is held only to copy the record, so a new scan can replace
// the list meanwhile.
#pragma once

#include <string>

#include "core/error.h"
#include "filters/analysis_result.h"
#include "state/app_state.h"

namespace vidora {

/// Analyses the scanned video `id` (exact text) with the state's ffmpeg,
/// reading the file that the scan found for it (`source_file`).
/// Errors: "Erro interno de estado." when the video map's lock is poisoned,
/// "Vídeo não encontrado." when no scanned video has that id.
[[nodiscard]] Expected<AnalysisResult> analyze_video(const std::string& id, AppState& state);

}  // namespace vidora
