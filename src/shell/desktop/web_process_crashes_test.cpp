/*
 * Feeds crash times in seconds to a limit of three per minute and checks at which crash, if any,
 * it gives up.
 */
#include "shell/desktop/web_process_crashes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace vidora::desktop {
namespace {

using std::chrono::seconds;

TEST(WebProcessCrashes, GivesUpAtTheThirdCrashWithinAMinute) {
  struct Case {
    const char* what;
    std::vector<int> crash_seconds;
    std::optional<std::size_t> gives_up_at;  // index of the crash, none when it never does
  };
  // In "the first a minute before the third", the crash at 0 is exactly 60 s old at 60. It is
  // dropped because the cut is >= period, which leaves two.
  const std::vector<Case> cases = {
      {"one crash", {0}, std::nullopt},
      {"two close together", {0, 1}, std::nullopt},
      {"three close together", {0, 1, 2}, 2},
      {"three within the minute", {0, 30, 59}, 2},
      {"the first a minute before the third", {0, 30, 60}, std::nullopt},
      {"spread out, never three in a minute", {0, 40, 80, 120, 160, 200}, std::nullopt},
      {"three in a minute after older ones", {0, 45, 100, 140, 141}, 4},
      {"a quiet minute forgets what came before", {0, 1, 70, 71}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WebProcessCrashes crashes(3, seconds(60));
    // A default time_point is the clock's epoch; only the differences between times matter.
    const WebProcessCrashes::Clock::time_point start{};
    std::optional<std::size_t> gave_up;
    // The loop stops at the first true, since the shell exits there.
    for (std::size_t i = 0; i < c.crash_seconds.size() && !gave_up; ++i) {
      if (crashes.gives_up_at(start + seconds(c.crash_seconds[i]))) gave_up = i;
    }
    EXPECT_EQ(gave_up, c.gives_up_at);
  }
}

}  // namespace
}  // namespace vidora::desktop
