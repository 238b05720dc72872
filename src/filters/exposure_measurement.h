// Measuring a video's exposure with ffmpeg's picture statistics: the
// command to run and the reading of what it prints. Pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vidora {

/// Means over the measured frames, 0-255 scale. The defaults stand in for a
/// statistic that was not measured at all.
struct ExposureMeans {
  float luma = 118;
  float low = 28;
  float high = 215;
  float sat = 32;

  bool operator==(const ExposureMeans&) const = default;
};

/// Where to measure, as ffmpeg's "-ss" text with two decimals: a quarter
/// into the video, never later than half a second before its end and never
/// negative.
[[nodiscard]] std::string exposure_seek_text(double duration_sec);

/// ffmpeg's arguments for measuring three frames of `path` from `seek_text`.
[[nodiscard]] std::vector<std::string> exposure_ffmpeg_args(const std::string& seek_text,
                                                            const std::string& path);

/// The means of the YAVG, YLOW, YHIGH and SATAVG values that ffmpeg's
/// metadata printer wrote to its standard output (`output`, any bytes).
/// Values that are not finite numbers are skipped; a statistic without any
/// value keeps its default.
[[nodiscard]] ExposureMeans parse_signalstats_means(std::string_view output);

}  // namespace vidora
