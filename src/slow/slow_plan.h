// The export's slow-motion decision for one video.
//
// Pure and thread-safe; the plan is a small value.
#pragma once

#include <cstdint>

#include "records/video_item.h"

namespace vidora {

struct SlowPlan {
  /// Output frame rate: 60 for fast footage that is slowed, else 30.
  std::uint32_t fps = 30;
  /// The video is slowed to half speed.
  bool apply = false;

  bool operator==(const SlowPlan&) const = default;
};

/// Slows the video when `slow_all` is set, the video is not already slow and
/// its fps is high enough; takes `already_slow` and `fps` from the record and
/// never looks at `slow_status` or `slow_out_fps`, which the page may have
/// sent back altered.
[[nodiscard]] SlowPlan plan_slow_motion(const VideoItem& video, bool slow_all);

}  // namespace vidora
