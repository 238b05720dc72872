// What the application handles of both shells share: the package
// information and updater settings they were given, the threads for
// the task commands, and a restart with the program's own arguments. A shell
// adds only how its events travel.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <string>
#include <vector>

#include "bridge/app_handle.h"
#include "bridge/task_runtime.h"

namespace vidora {

class ShellApp : public AppHandle {
 public:
  /// `arguments` are the program's own (without its name), for a restart.
  ShellApp(PackageInfo package, update::UpdaterSettings updater, std::vector<std::string> arguments)
      : package_(std::move(package)),
        updater_(std::move(updater)),
        arguments_(std::move(arguments)) {}

  [[nodiscard]] const PackageInfo& package_info() const final { return package_; }
  [[nodiscard]] TaskRuntime& tasks() final { return tasks_; }
  [[nodiscard]] const update::UpdaterSettings& updater_settings() const final { return updater_; }
  /// Starts the same executable anew with the same arguments, then ends
  /// this process at once, as closing the window does: nothing is torn down
  /// that running threads may still use.
  [[nodiscard]] std::string restart() final;

 protected:
  /// Runs after the new program has started, right before this one ends.
  virtual void before_restart() {}

 private:
  PackageInfo package_;
  update::UpdaterSettings updater_;
  std::vector<std::string> arguments_;
  TaskThreads tasks_;
};

}  // namespace vidora
