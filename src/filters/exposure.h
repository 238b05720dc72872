// The exposure analysis behind the automatic look.
//
// `analyze_exposure` measures three frames of a video with ffmpeg and derives
// that video's colour parameters and a summary of its corrections. It shares
// nothing: any number of threads may run it at once, each starting its own
// ffmpeg, and each call blocks its thread until ffmpeg has ended. Nothing is
// kept between calls.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "core/error.h"
#include "filters/analysis_result.h"
#include "filters/exposure_derivation.h"
#include "filters/exposure_measurement.h"
#include "records/video_item.h"
#include "tools/media_tools.h"

namespace vidora {

/// Analyses `video` (its id, path, durationSec and isHdr) with the tools'
/// ffmpeg. Never fails: whatever ffmpeg does not measure takes its default;
/// ffmpeg's exit status is not looked at, only what it printed. ffmpeg is
/// ended when it runs past the tools' `analysis_time_limit` or when `stop`
/// is requested (a batch's cancel), and what it printed until then counts.
[[nodiscard]] AnalysisResult analyze_exposure(const VideoItem& video, const MediaTools& tools,
                                              std::stop_token stop = {});

/// The same, measuring the file `source` instead of the one that the
/// video's path text names: the file the scan found for the video, whose
/// name need not be text (see `source_file`).
[[nodiscard]] AnalysisResult analyze_exposure(const VideoItem& video,
                                              const std::filesystem::path& source,
                                              const MediaTools& tools, std::stop_token stop = {});

}  // namespace vidora
