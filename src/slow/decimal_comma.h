// Numbers for the Portuguese notes: decimal comma, at most two decimals.
//
// Pure and thread-safe.
#pragma once

#include <string>

namespace vidora {

/// `value` to the nearest hundredth (an exact tie of the binary value goes to
/// the even digit), without trailing zeros or a trailing separator, with ","
/// as the decimal separator: 119.88 -> "119,88", 120 -> "120", 100.5 -> "100,5".
[[nodiscard]] std::string format_decimal_comma(double value);

}  // namespace vidora
