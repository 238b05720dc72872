// What a command body may reach of the running application.
//
// Each shell implements AppHandle: the desktop shell forwards events to its
// page, the headless shell prints them as JSON lines. Bodies emit events
// (through the EventSink it extends), read the package information and the
// updater's settings and restart the program through it; they never see the
// transport.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "state/event_sink.h"
#include "update/updater_settings.h"

namespace vidora {

struct PackageInfo {
  /// The product's name, as the window's title shows it.
  std::string name;
  /// The semantic version, such as "0.3.4".
  std::string version;
  /// One line saying what the program does.
  std::string description;
  /// The name the system's package and executable go by, such as "vidora".
  std::string package_name;

  bool operator==(const PackageInfo&) const = default;
};

/// Runs asynchronous commands as tasks.
class TaskRuntime {
 public:
  virtual ~TaskRuntime() = default;
  /// Hands `task` to the runtime, which runs it on a thread of its own; the
  /// system's text when it cannot (the task then never runs).
  [[nodiscard]] virtual std::expected<void, std::string> spawn(std::function<void()> task) = 0;
};

class AppHandle : public EventSink {
 public:
  [[nodiscard]] virtual const PackageInfo& package_info() const = 0;
  [[nodiscard]] virtual TaskRuntime& tasks() = 0;
  /// Where this run looks for updates and whose signature it trusts.
  [[nodiscard]] virtual const update::UpdaterSettings& updater_settings() const = 0;
  /// Ends the program and starts the same executable anew with the same
  /// arguments. Returns only when the new program cannot be started, with
  /// the system's text; this one then runs on.
  [[nodiscard]] virtual std::string restart() = 0;
};

}  // namespace vidora
