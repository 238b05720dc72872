/*
 * Decides from the record's fps and already_slow flag alone whether an export slows a video and at
 * what output rate.
 */
#include "slow/slow_plan.h"

#include "slow/slow_rate.h"

namespace vidora {

SlowPlan plan_slow_motion(const VideoItem& video, bool slow_all) {
  SlowPlan plan;
  plan.apply = slow_all && !video.already_slow && fast_enough_for_slow_motion(video.fps);
  plan.fps = plan.apply ? slowed_output_fps(video.fps) : 30;
  return plan;
}

}  // namespace vidora
