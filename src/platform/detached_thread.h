// Work run on a thread of its own that nobody waits for.
//
// The program's forever threads (the media server's, its connections', a
// batch's, a call's) start here rather than as a std::thread detached at
// once: on Windows the thread library beneath std::thread can start a
// thread that was detached before it ran with a null argument, and that
// thread then crashes the program. Windows starts a system thread instead
// and lets go of its handle.
//
// Threads and ownership: may be called from any thread. `work` is moved to
// the new thread and runs there exactly once, or not at all when the thread
// cannot be started. An exception that escapes `work` ends the program, as
// one that escapes a std::thread does.
#pragma once

#include <expected>
#include <functional>

#include "platform/system_error.h"

namespace vidora {

/// Starts `work` on a new thread and returns without waiting for it; the
/// system's error when no thread can be started (`work` has not run then).
[[nodiscard]] std::expected<void, SystemError> start_detached_thread(
    std::move_only_function<void()> work);

}  // namespace vidora
