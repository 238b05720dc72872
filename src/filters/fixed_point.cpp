#include "filters/fixed_point.h"

#include <fmt/format.h>

namespace vidora {

// A float widens to double exactly, and fmt rounds the exact binary value of
// a double correctly (ties to even), so one path serves both widths.
std::string fixed_point(float value, int decimals) {
  return fixed_point(static_cast<double>(value), decimals);
}

std::string fixed_point(double value, int decimals) {
  return fmt::format("{:.{}f}", value, decimals);
}

}  // namespace vidora
