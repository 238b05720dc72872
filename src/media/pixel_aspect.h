// The width at which a picture of non-square pixels is seen.
//
// Pure and thread-safe.
#pragma once

#include <cstdint>
#include <string_view>

namespace vidora {

/// The displayed width of a picture `coded_width` pixels wide whose pixels
/// have the aspect `sample_aspect_ratio` (ffprobe's "N:M" text): the width
/// times N / M, rounded to the nearest even number (halves away from zero),
/// at least 2 and held to the 32-bit range. Square pixels, and any ratio
/// that is not two positive integers ("0:1", "N/A", empty), give
/// `coded_width` unchanged, as does a width of 0.
[[nodiscard]] std::uint32_t displayed_width(std::uint32_t coded_width,
                                            std::string_view sample_aspect_ratio);

}  // namespace vidora
