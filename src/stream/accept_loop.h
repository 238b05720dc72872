// The media server's accept loop, apart from the listener and the threads it
// feeds, so that its answers to failures can be shown on demand.
//
// run_accept_loop runs on the calling thread and calls the source, the
// starter and the wait only from there; none of them is kept after it
// returns. A failure ends one connection, never the loop: a connection whose
// thread cannot be started is closed unanswered, and after a failed accept
// the loop pauses before the next try, so that a process out of descriptors
// does not spin on a listener that keeps failing.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

#include "platform/socket.h"
#include "platform/system_error.h"

namespace vidora {

/// The pause after the first failed accept of a run.
inline constexpr std::chrono::milliseconds kFirstAcceptRetryDelay{5};
/// The longest pause between failed accepts. Descriptors freed by finished
/// streams are taken up within this long, and four wake-ups a second cost
/// nothing next to an export.
inline constexpr std::chrono::milliseconds kMaxAcceptRetryDelay{250};

/// The pause after the `consecutive_failures`-th failed accept in a row:
/// kFirstAcceptRetryDelay after the first, doubled after each further one up
/// to kMaxAcceptRetryDelay. No pause for zero or fewer.
[[nodiscard]] std::chrono::milliseconds accept_retry_delay(int consecutive_failures);

/// Where the loop takes connections from: a listener in the server, a script
/// in tests.
class ConnectionSource {
 public:
  ConnectionSource() = default;
  ConnectionSource(const ConnectionSource&) = delete;
  ConnectionSource& operator=(const ConnectionSource&) = delete;
  virtual ~ConnectionSource() = default;

  /// Waits for the next connection; an error is a failed accept. Nothing
  /// means the source is closed for good and ends the loop (a listener never
  /// is).
  [[nodiscard]] virtual std::optional<std::expected<TcpStream, SystemError>> accept() = 0;
};

enum class ConnectionStart { kInvalid, kStarted, kFailed };

/// Hands `connection` to a thread of its own. kFailed when no thread could be
/// started; the connection is then closed once the call is over, nothing
/// sent on it.
using StartConnection = std::function<ConnectionStart(TcpStream connection)>;

/// Blocks the loop for `delay`.
using WaitFor = std::function<void(std::chrono::milliseconds delay)>;

/// Takes connections from `source` and starts each with `start` until the
/// source is closed; calls `wait` with accept_retry_delay after every failed
/// accept, counting the failures since the last accepted connection.
void run_accept_loop(ConnectionSource& source, const StartConnection& start, const WaitFor& wait);

}  // namespace vidora
