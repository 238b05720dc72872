// The application handle of the desktop shell: events go to the window's
// page, asynchronous commands to a small pool of threads.
//
// Thread safety: every member may be called from any thread once the window
// is attached; events emitted before that (none are, since every event
// answers something the page started) are dropped.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "bridge/app_handle.h"
#include "bridge/package_info.h"
#include "bridge/task_runtime.h"
#include "shell/desktop/page_channel.h"

namespace vidora::desktop {

class DesktopApp final : public AppHandle {
 public:
  /// `arguments` are the program's own (without its name), for a restart.
  DesktopApp(PackageInfo package, std::vector<std::string> arguments)
      : package_(std::move(package)),
        updater_(built_in_updater_settings()),
        arguments_(std::move(arguments)) {}

  /// From now on events go to `channel`, which must outlive this handle.
  void attach(PageChannel& channel) { channel_.store(&channel); }

  [[nodiscard]] const PackageInfo& package_info() const override { return package_; }
  [[nodiscard]] TaskRuntime& tasks() override { return tasks_; }

  /// Always the built-in settings: the window never takes others.
  [[nodiscard]] const update::UpdaterSettings& updater_settings() const override {
    return updater_;
  }
  [[nodiscard]] std::string restart() override;

 protected:
  bool send_event(std::string_view name, std::string payload_json) override;

 private:
  PackageInfo package_;
  update::UpdaterSettings updater_;
  std::vector<std::string> arguments_;
  std::atomic<PageChannel*> channel_{nullptr};
  ThreadPoolRuntime tasks_;
};

}  // namespace vidora::desktop
