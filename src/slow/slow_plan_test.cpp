/*
 * Table tests of plan_slow_motion at its rate boundaries, plus a check that status fields stored
 * in a record do not sway the plan.
 */
#include "slow/slow_plan.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vidora {
namespace {

struct PlanCase {
  const char* label;
  double fps;
  bool already_slow;
  bool slow_all;
  SlowPlan plan;
};

TEST(PlanSlowMotion, SlowsFastFootageOnlyWhenAskedAndNotAlreadySlow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The output rate follows fps only when slowing: 99.49 slowed plays at 30 and 99.5 at 60, while
  // a video that is not slowed gets 30. 58.95 passes because 58.95 + 0.05 reaches 59, 58.9 does
  // not, and NaN or infinity is never slowed.
  const std::vector<PlanCase> cases = {
      {"fast footage to 60", 119.88, false, true, {60, true}},
      {"99.5 fps to 60", 99.5, false, true, {60, true}},
      {"99.49 fps to 30", 99.49, false, true, {30, true}},
      {"59.94 fps to 30", 59.94, false, true, {30, true}},
      {"58.95 fps still slowed", 58.95, false, true, {30, true}},
      {"58.9 fps too slow", 58.9, false, true, {30, false}},
      {"already slow", 119.88, true, true, {30, false}},
      {"switch off", 119.88, false, false, {30, false}},
      {"switch off, slow footage", 29.97, false, false, {30, false}},
      {"not a number", nan, false, true, {30, false}},
      {"infinite", inf, false, true, {30, false}},
  };
  for (const PlanCase& c : cases) {
    VideoItem video;
    video.fps = c.fps;
    video.already_slow = c.already_slow;
    EXPECT_EQ(plan_slow_motion(video, c.slow_all), c.plan) << c.label;
  }
}

TEST(PlanSlowMotion, IgnoresTheStoredStatusAndOutputRate) {
  // The page sends the records back; only fps and alreadySlow count.
  VideoItem video;
  video.fps = 119.88;
  video.slow_status = SlowStatus::kLowFps;
  video.slow_out_fps = 30;
  EXPECT_EQ(plan_slow_motion(video, true), (SlowPlan{60, true}));
  // The reverse case: a record marked eligible with output 60 is still not slowed at 25 fps.
  video.fps = 25.0;
  video.slow_status = SlowStatus::kEligible;
  video.slow_out_fps = 60;
  EXPECT_EQ(plan_slow_motion(video, true), (SlowPlan{30, false}));
}

}  // namespace
}  // namespace vidora
