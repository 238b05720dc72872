/*
 * Runs ffmpeg over one video with arguments built from its duration and source path. It parses the
 * signalstats means from what ffmpeg printed and derives the analysis from them, or from default
 * means when ffmpeg could not be started. The overload without a source converts the video's path
 * text to a path and delegates.
 */
#include "filters/exposure.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/native_path.h"
#include "platform/process.h"

namespace vidora {

AnalysisResult analyze_exposure(const VideoItem& video, const MediaTools& tools,
                                std::stop_token stop) {
  return analyze_exposure(video, path_from_utf8(video.path), tools, std::move(stop));
}

AnalysisResult analyze_exposure(const VideoItem& video, const std::filesystem::path& source,
                                const MediaTools& tools, std::stop_token stop) {
  const std::vector<std::string> args =
      exposure_ffmpeg_args(exposure_seek_text(video.duration_sec), native_path_bytes(source));
  ExposureMeans means;
  // A program that cannot be started measures nothing; the defaults stand.
  if (auto run = run_and_capture(tools.ffmpeg, args, tools.analysis_time_limit, std::move(stop))) {
    means = parse_signalstats_means(run->output);
  }
  return derive_analysis(video, means);
}

}  // namespace vidora
