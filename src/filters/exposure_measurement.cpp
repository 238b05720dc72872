#include "filters/exposure_measurement.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/text.h"
#include "filters/fixed_point.h"

namespace vidora {
namespace {

enum Statistic { kLuma, kLow, kHigh, kSaturation, kStatisticCount };

// Tested in this order; the first matching prefix wins.
constexpr std::array<std::string_view, kStatisticCount> kPrefixes = {
    "lavfi.signalstats.YAVG=", "lavfi.signalstats.YLOW=", "lavfi.signalstats.YHIGH=",
    "lavfi.signalstats.SATAVG="};

// A whole text as a finite 32-bit float (an optional leading "+" allowed).
std::optional<float> parse_float(std::string_view text) {
  if (text.starts_with('+') && !text.substr(1).starts_with('-')) text.remove_prefix(1);
  float value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // A NaN or infinity would pass through the clamps into the filter chain.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

struct MeanOf {
  float sum = 0;
  int count = 0;

  void add(float value) {
    sum += value;
    ++count;
  }
  [[nodiscard]] float or_default(float fallback) const {
    return count == 0 ? fallback : sum / static_cast<float>(count);
  }
};

}  // namespace

std::string exposure_seek_text(double duration_sec) {
  double seek_sec =
      std::fmin(std::fmax(duration_sec - 0.5, 0.0), std::fmax(0.25 * duration_sec, 0.0));
  // Adding zero turns a negative zero into "0.00" rather than "-0.00".
  return fixed_point(seek_sec + 0.0, 2);
}

std::vector<std::string> exposure_ffmpeg_args(const std::string& seek_text,
                                              const std::string& path) {
  // The seek goes before the input so that ffmpeg jumps instead of decoding
  // up to it; a small picture keeps the statistics cheap.
  return {"-hide_banner",
          "-nostats",
          "-ss",
          seek_text,
          "-i",
          path,
          "-frames:v",
          "3",
          "-vf",
          "scale=320:-2:flags=fast_bilinear,format=yuv420p,signalstats,metadata=mode=print:file=-",
          "-f",
          "null",
          "-"};
}

ExposureMeans parse_signalstats_means(std::string_view output) {
  std::array<MeanOf, kStatisticCount> means;
  const std::string text = utf8_lossy(output);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    for (std::size_t statistic = 0; statistic < kPrefixes.size(); ++statistic) {
      if (!line.starts_with(kPrefixes[statistic])) continue;
      if (auto value = parse_float(trim(line.substr(kPrefixes[statistic].size())))) {
        means[statistic].add(*value);
      }
      break;
    }
  }
  const ExposureMeans defaults;
  return ExposureMeans{means[kLuma].or_default(defaults.luma), means[kLow].or_default(defaults.low),
                       means[kHigh].or_default(defaults.high),
                       means[kSaturation].or_default(defaults.sat)};
}

}  // namespace vidora
