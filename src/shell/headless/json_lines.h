// The JSON-lines transport of the headless shell.
//
// One message (bridge/page_request.h) per line on standard output.
// HeadlessApp may be used from any thread and only pushes lines to its
// LineSink, which must outlive it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/app_handle.h"
#include "bridge/task_runtime.h"
#include "shell/headless/line_writer.h"

namespace vidora::headless {

/// The application handle of the headless shell: events become lines.
class HeadlessApp final : public AppHandle {
 public:
  /// `arguments` are the program's own (without its name), for a restart;
  /// `before_restart` runs right before the process ends for one (the shell
  /// writes out what it has queued).
  HeadlessApp(LineSink& out, PackageInfo package, update::UpdaterSettings updater,
              std::vector<std::string> arguments, std::function<void()> before_restart)
      : out_(out),
        package_(std::move(package)),
        updater_(std::move(updater)),
        arguments_(std::move(arguments)),
        before_restart_(std::move(before_restart)) {}

  [[nodiscard]] const PackageInfo& package_info() const override { return package_; }
  [[nodiscard]] TaskRuntime& tasks() override { return tasks_; }
  [[nodiscard]] const update::UpdaterSettings& updater_settings() const override {
    return updater_;
  }
  [[nodiscard]] std::string restart() override;

 protected:
  bool send_event(std::string_view name, std::string payload_json) override;

 private:
  LineSink& out_;
  PackageInfo package_;
  update::UpdaterSettings updater_;
  std::vector<std::string> arguments_;
  std::function<void()> before_restart_;
  ThreadPoolRuntime tasks_;
};

}  // namespace vidora::headless
