// The bodies of the page's two update commands.
//
// check_for_update keeps no state and may run any number of times at once.
// update_install is guarded by the process-wide flag `update_running`, so
// that of two installations only one runs; a running batch export keeps it
// from starting, and it keeps a batch export from starting. Both run on the task runtime's threads,
// never on the window's. Every failure is one of the user's sentences.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "state/event_sink.h"
#include "update/update_info.h"
#include "update/updater_settings.h"

namespace vidora::update {

/// null (nothing newer) or the newer release; the user's sentence on failure.
[[nodiscard]] std::expected<std::optional<UpdateInfo>, std::string> check_for_update(
    const UpdaterSettings& settings, std::string_view current_version);

/// What update_install needs of the application.
struct InstallHost {
  /// Where "update_progress" and "update_installing" go.
  EventSink* events = nullptr;
  /// Whether a batch export runs right now.
  std::function<bool()> export_running;
  /// Ends the program and starts it anew; returns only on failure, with
  /// the system's text.
  std::function<std::string()> restart;
};

/// Whether an installation has started and not failed. A batch export must
/// not start then: a successful installation ends the process under it.
[[nodiscard]] bool installation_under_way();

/// Downloads, verifies and installs the newer release, then ends the
/// program (and starts the new one). Returns only on failure, with the
/// user's sentence; `update_running` is then free again unless another
/// installation holds it.
[[nodiscard]] std::string update_install(const UpdaterSettings& settings,
                                         std::string_view current_version, const InstallHost& host);

}  // namespace vidora::update
