// How often the page's web process may end unexpectedly before the shell
// stops loading the page again.
//
// A web process can die of causes that do not come back (a fault in a GPU
// driver or a software rasteriser, the system's memory killer), and then a
// fresh one carries on; one that dies again and again within a short time
// would only flicker the window, so the shell gives up on it instead.
// Not thread-safe: the main thread alone notes crashes.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace vidora::desktop {

class WebProcessCrashes {
 public:
  using Clock = std::chrono::steady_clock;

  /// Gives up at the `limit`-th crash that falls within one `period`.
  WebProcessCrashes(std::size_t limit, Clock::duration period) : limit_(limit), period_(period) {}

  /// Notes a crash at `now` (never earlier than the last one noted); true
  /// when it is the `limit`-th within the period, so the page should not be
  /// loaded again.
  [[nodiscard]] bool gives_up_at(Clock::time_point now);

 private:
  std::size_t limit_;
  Clock::duration period_;
  std::deque<Clock::time_point> recent_;  // the crashes within the period before the last
};

}  // namespace vidora::desktop
