#include "media/output_size.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vidora {
namespace {

constexpr std::uint32_t kMaxShortSide = 1080;

// The largest even number not above `x`, and never below 2.
std::uint32_t even(std::uint32_t x) { return x < 3 ? 2 : x & ~std::uint32_t{1}; }

// The long side scaled like the short one, rounded half away from zero and
// held to the range of the type.
std::uint32_t scaled_long_side(std::uint32_t long_side, std::uint32_t short_side,
                               std::uint32_t new_short_side) {
  double scale = static_cast<double>(new_short_side) / static_cast<double>(short_side);
  double rounded = std::round(static_cast<double>(long_side) * scale);
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::clamp(rounded, 0.0, kMax));
}

}  // namespace

OutputSize output_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return {1920, 1080};
  if (width >= height) {
    std::uint32_t short_side = std::min(height, kMaxShortSide);
    return {even(scaled_long_side(width, height, short_side)), even(short_side)};
  }
  std::uint32_t short_side = std::min(width, kMaxShortSide);
  return {even(short_side), even(scaled_long_side(height, width, short_side))};
}

}  // namespace vidora
