// The application handle of the desktop shell: events go to the window's
// page.
//
// Thread safety: every member may be called from any thread once the window
// is attached; events emitted before that (none are, since every event
// answers something the page started) are dropped.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "bridge/package_info.h"
#include "bridge/shell_app.h"
#include "shell/desktop/page_channel.h"

namespace vidora::desktop {

class DesktopApp final : public ShellApp {
 public:
  /// Always the built-in updater settings: the window never takes others.
  /// `arguments` are the program's own (without its name), for a restart.
  explicit DesktopApp(PackageInfo package, std::vector<std::string> arguments)
      : ShellApp(std::move(package), built_in_updater_settings(), std::move(arguments)) {}

  /// From now on events go to `channel`, which must outlive this handle.
  void attach(PageChannel& channel) { channel_.store(&channel); }

 protected:
  bool send_event(std::string_view name, std::string payload_json) override;

 private:
  std::atomic<PageChannel*> channel_{nullptr};
};

}  // namespace vidora::desktop
