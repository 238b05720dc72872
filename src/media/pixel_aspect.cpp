#include "media/pixel_aspect.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/decimal_text.h"

namespace vidora {
namespace {

struct Ratio {
  std::int64_t numerator = 1;
  std::int64_t denominator = 1;
};

// "N:M" with both parts positive integers; encoders write "0:1" for an
// unknown aspect, and that means square pixels like any other bad text.
std::optional<Ratio> parse_ratio(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::optional<std::int64_t> numerator = parse_decimal_integer(text.substr(0, colon));
  std::optional<std::int64_t> denominator = parse_decimal_integer(text.substr(colon + 1));
  if (!numerator || !denominator || *numerator <= 0 || *denominator <= 0) return std::nullopt;
  return Ratio{*numerator, *denominator};
}

}  // namespace

std::uint32_t displayed_width(std::uint32_t coded_width, std::string_view sample_aspect_ratio) {
  std::optional<Ratio> ratio = parse_ratio(sample_aspect_ratio);
  if (!ratio || ratio->numerator == ratio->denominator || coded_width == 0) return coded_width;
  // Half the width rounded to a whole number, then doubled: the nearest even
  // width, so that the encoder's 4:2:0 chroma fits without another rounding.
  double half = static_cast<double>(coded_width) * static_cast<double>(ratio->numerator) /
                static_cast<double>(ratio->denominator) / 2.0;
  constexpr double kMaxHalf = 2147483647.0;  // twice it is the largest even 32-bit value
  double even_half = std::clamp(std::round(half), 1.0, kMaxHalf);
  return static_cast<std::uint32_t>(even_half) * 2u;
}

}  // namespace vidora
