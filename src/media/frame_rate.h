// ffprobe's frame-rate texts ("30000/1001", "25/1", "59.94").
//
// Pure and thread-safe.
#pragma once

#include <optional>
#include <string_view>

namespace vidora {

/// A rate "N/D" (split at the first "/"; both parts decimal numbers, D above
/// 0) as N / D, or a plain decimal number. Nothing when a part does not read
/// or D is not above 0. Callers accept only results above 0 and finite.
[[nodiscard]] std::optional<double> parse_frame_rate(std::string_view text);

}  // namespace vidora
