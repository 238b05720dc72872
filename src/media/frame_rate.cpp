#include "media/frame_rate.h"

#include "core/decimal_text.h"

namespace vidora {

std::optional<double> parse_frame_rate(std::string_view text) {
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return parse_decimal(text);
  std::optional<double> numerator = parse_decimal(text.substr(0, slash));
  std::optional<double> denominator = parse_decimal(text.substr(slash + 1));
  // "not above 0" also refuses a denominator that is not a number.
  if (!numerator || !denominator || !(*denominator > 0.0)) return std::nullopt;
  return *numerator / *denominator;
}

}  // namespace vidora
