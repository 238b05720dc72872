#include "stream/accept_loop.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vidora {

std::chrono::milliseconds accept_retry_delay(int consecutive_failures) {
  if (consecutive_failures <= 0) return std::chrono::milliseconds{0};
  std::chrono::milliseconds delay = kFirstAcceptRetryDelay;
  // Stops doubling at the cap, so that a long run of failures cannot
  // overflow.
  for (int failure = 1; failure < consecutive_failures && delay < kMaxAcceptRetryDelay; ++failure) {
    delay *= 2;
  }
  return std::min(delay, kMaxAcceptRetryDelay);
}

void run_accept_loop(ConnectionSource& source, const StartConnection& start, const WaitFor& wait) {
  int consecutive_failures = 0;
  while (auto connection = source.accept()) {
    if (!*connection) {
      // Most failures (a client gone before it was accepted) clear by
      // themselves; running out of descriptors lasts until some stream ends,
      // and retrying at once would only burn a core meanwhile.
      if (consecutive_failures < std::numeric_limits<int>::max()) ++consecutive_failures;
      wait(accept_retry_delay(consecutive_failures));
      continue;
    }
    consecutive_failures = 0;
    // A connection without a thread is closed by `start`; the next one may
    // find threads to spare, so the loop carries on either way.
    (void)start(std::move(**connection));
  }
}

}  // namespace vidora
