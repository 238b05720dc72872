// Numbers in fixed-point notation for ffmpeg arguments.
//
// ffmpeg reads these texts back, and the exact text is part of the exported
// command line, so the rounding is fixed: the exact binary value is rounded
// to the nearest text with `decimals` digits after the point, an exact tie
// going to the even digit. A negative value keeps its minus sign even where
// it rounds to zero ("-0.0000"); so does a negative zero. Never exponent
// notation. Pure functions.
#pragma once

#include <string>

namespace vidora {

[[nodiscard]] std::string fixed_point(float value, int decimals);
[[nodiscard]] std::string fixed_point(double value, int decimals);

}  // namespace vidora
