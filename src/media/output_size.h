// The picture size that the export produces from a probed size.
//
// Pure and thread-safe.
#pragma once

#include <cstdint>

namespace vidora {

struct OutputSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const OutputSize&) const = default;
};

/// The shorter side (the height of a square) becomes at most 1080 and is
/// never enlarged, the other side keeps the aspect ratio, and both are even
/// and at least 2. A zero side gives 1920 x 1080.
[[nodiscard]] OutputSize output_size(std::uint32_t width, std::uint32_t height);

}  // namespace vidora
