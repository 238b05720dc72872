// Work run on a thread of its own with a stack of a chosen size.
//
// Some work needs more stack than a thread gets by default: 1 MiB on
// Windows, which deep recursion in a parser or decoder can exceed where the
// same work fits in the 8 MiB a Linux thread usually gets.
//
// Threads and ownership: run_on_large_stack may be called from any thread
// and blocks that thread until the work has ended. The new thread is joined
// before the call returns, never detached, so `work` may safely refer to the
// caller's locals. `work` runs exactly once, or not at all when the thread
// cannot be started.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>

#include "platform/system_error.h"

namespace vidora {

/// Runs `work` to completion on a new thread whose stack is `stack_bytes`
/// large (rounded up to what the system accepts), and waits for it. The
/// system's error when the thread cannot be started; `work` then has not run.
///
/// An exception that escapes `work` is caught on the new thread, which must
/// not let it cross into the system's thread code, and thrown again from this
/// call on the calling thread once the new thread has ended.
[[nodiscard]] std::expected<void, SystemError> run_on_large_stack(std::size_t stack_bytes,
                                                                  std::function<void()> work);

}  // namespace vidora
