// Numbers written as decimal text, read strictly.
//
// Pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vidora {

/// `text` as one 64-bit floating-point number: an optional sign, digits with
/// an optional decimal point and fraction, an optional exponent, or the words
/// for infinity and not-a-number (any letter case). The whole text must be
/// the number: no spaces around it. Values too large or too small for the
/// type give nothing (the callers reject both infinite and zero values).
[[nodiscard]] std::optional<double> parse_decimal(std::string_view text);

/// `text` as a signed 64-bit integer: one optional "+" or "-", then decimal
/// digits only. Nothing for any other text and for values out of range.
[[nodiscard]] std::optional<std::int64_t> parse_decimal_integer(std::string_view text);

}  // namespace vidora
