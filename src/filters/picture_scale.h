// How the export brings a video's decoded picture to its output size.
//
// Pure and thread-safe.
#pragma once

#include <cstdint>

#include "records/video_item.h"

namespace vidora {

struct PictureScale {
  enum class Kind : std::uint8_t {
    /// The decoded picture already has the output size.
    kNone = 1,
    /// ffmpeg fits the short side to at most 1080 and rounds the long one
    /// itself. Only for a chain built without a known output size: ffmpeg's
    /// rounding can miss the record's size (2704 x 1520 becomes 1922 x
    /// 1080, not 1920 x 1080) and leaves an odd short side odd.
    kFitTo1080 = 2,
    /// The picture goes to the output size named exactly, the size the
    /// record announces; for pixels that are not square the decoded aspect
    /// is not the displayed one, so nothing else would do.
    kExactSize = 3,
  };
  Kind kind = Kind::kNone;
  /// The output size; only kExactSize uses it.
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PictureScale&) const = default;
};

/// The scaling of `video`: none when its decoded size is its output size,
/// else kExactSize to outWidth x outHeight.
[[nodiscard]] PictureScale picture_scale_for(const VideoItem& video);

}  // namespace vidora
