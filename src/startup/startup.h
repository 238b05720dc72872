// The start-up steps that every shell shares: bind the media server's
// loopback listener, read its port back, start the server's accept thread and
// build AppState with the media tools located once and the system's temporary
// folder for preview copies. The shell then configures its window (or,
// headless, its JSON lines) and runs its loop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "state/app_state.h"

namespace vidora {

/// Why the program cannot start. Reported on standard error as
/// `<message>: "<inner>"`, after which the process ends with status 101.
struct StartupFailure {
  std::string message;
  std::string inner;
};

inline constexpr int kStartupFailureExitStatus = 101;

/// `<message>: "<inner>"`, the one line a shell writes before it exits.
[[nodiscard]] std::string startup_failure_report(const StartupFailure& failure);

struct StartupOptions {
  /// Origins of the shell's page, allowed to read media cross-origin.
  std::vector<std::string> page_origins;
};

/// Steps 1 to 4 of start-up. The returned state is meant to live until the
/// process ends; the media server's accept thread is detached and serves
/// from the moment this returns.
[[nodiscard]] std::expected<std::unique_ptr<AppState>, StartupFailure> start_core(
    const StartupOptions& options);

}  // namespace vidora
