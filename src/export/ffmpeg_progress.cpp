#include "export/ffmpeg_progress.h"

#include <charconv>
#include <cmath>

#include "core/text.h"

namespace vidora {
namespace {

// The whole of `text` as a double, or nothing.
std::optional<double> parse_double(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> parse_progress_speed(std::string_view value) {
  std::string_view text = trim(value);
  while (text.ends_with('x')) text.remove_suffix(1);
  std::optional<double> speed = parse_double(trim(text));
  if (!speed || !std::isfinite(*speed) || *speed <= 0) return std::nullopt;
  return speed;
}

std::optional<float> progress_percent(std::string_view out_time_us, double expected_sec) {
  std::optional<double> micros = parse_double(trim(out_time_us));
  if (!micros) return std::nullopt;
  if (std::isnan(expected_sec) || expected_sec <= 0.05) return 50.0F;
  double percent = *micros / 1'000'000.0 / expected_sec * 100.0;
  // Written as a negated test so that a value that is not a number becomes 0.
  if (!(percent > 0.0)) percent = 0.0;
  if (percent > 99.5) percent = 99.5;
  return static_cast<float>(percent);
}

}  // namespace vidora
