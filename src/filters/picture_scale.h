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
    /// Square pixels: ffmpeg fits the short side to at most 1080 and keeps
    /// the aspect of the decoded picture, which is the displayed one.
    kFitTo1080 = 2,
    /// Non-square pixels: the decoded aspect is not the displayed one, so
    /// the picture goes to the output size named exactly.
    kExactSize = 3,
  };
  Kind kind = Kind::kNone;
  /// The output size; only kExactSize uses it.
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PictureScale&) const = default;
};

/// The scaling of `video`: none when its decoded size is its output size,
/// else kFitTo1080 when the decoded size is the displayed one, else
/// kExactSize to outWidth x outHeight.
[[nodiscard]] PictureScale picture_scale_for(const VideoItem& video);

}  // namespace vidora
