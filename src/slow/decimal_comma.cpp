#include "slow/decimal_comma.h"

#include <fmt/format.h>

#include <algorithm>

namespace vidora {

std::string format_decimal_comma(double value) {
  // fmt rounds the exact binary value, ties to even, and ignores the
  // process's locale (printf would write the locale's separator).
  std::string text = fmt::format("{:.2f}", value);
  while (text.ends_with('0')) text.pop_back();
  while (text.ends_with('.')) text.pop_back();
  std::ranges::replace(text, '.', ',');
  return text;
}

}  // namespace vidora
