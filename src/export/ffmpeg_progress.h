// Reading the values of ffmpeg's "-progress" lines.
//
// All functions are pure and thread-safe.
#pragma once

#include <optional>
#include <string_view>

namespace vidora {

/// The speed factor of a "speed=" value such as "1.75x" (white space and
/// trailing "x"s removed); nothing unless it reads as a finite number above 0
/// ("N/A", "0.00x" and "-1x" give nothing).
[[nodiscard]] std::optional<double> parse_progress_speed(std::string_view value);

/// The file percentage for an "out_time_us=" value against the expected
/// output length in seconds: 50 when the length is at most 0.05 or not a
/// number, else the share of it written so far, raised to 0 and capped at
/// 99.5; nothing when the value is not a number ("N/A").
[[nodiscard]] std::optional<float> progress_percent(std::string_view out_time_us,
                                                    double expected_sec);

}  // namespace vidora
