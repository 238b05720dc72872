// Starting the running program again, as a new process, so that this one
// can end (to put an update into effect, for example).
//
// Threads and ownership: start_program_anew may be called from any thread.
// It returns once the new process has been started, without waiting for it;
// nobody waits for it afterwards, and it keeps running when this process
// ends.
#pragma once

#include <expected>
#include <span>
#include <string>

#include "platform/system_error.h"

namespace vidora {

/// Starts the running executable anew as a detached process with `arguments`
/// (not including the program itself), standard input empty, standard output
/// discarded, standard error the program's; it outlives this process. The
/// caller then ends this process. The system's error when the executable
/// cannot be found or started.
[[nodiscard]] std::expected<void, SystemError> start_program_anew(
    std::span<const std::string> arguments);

}  // namespace vidora
