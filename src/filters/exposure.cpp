#include "filters/exposure.h"

#include "platform/process.h"
#include "tools/find_tool.h"

namespace vidora {

AnalysisResult analyze_exposure(const VideoItem& video) {
  return analyze_exposure_with(find_tool("ffmpeg"), video);
}

AnalysisResult analyze_exposure_with(const std::string& ffmpeg, const VideoItem& video) {
  const std::vector<std::string> args =
      exposure_ffmpeg_args(exposure_seek_text(video.duration_sec), video.path);
  ExposureMeans means;
  // A program that cannot be started measures nothing; the defaults stand.
  if (auto run = run_and_capture(ffmpeg, args)) means = parse_signalstats_means(run->output);
  return derive_analysis(video, means);
}

}  // namespace vidora
