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

#include "bridge/shell_app.h"
#include "shell/headless/line_writer.h"

namespace vidora::headless {

/// The application handle of the headless shell: events become lines.
class HeadlessApp final : public ShellApp {
 public:
  /// `arguments` are the program's own (without its name), for a restart;
  /// `flush` runs right before the process ends for one (the shell writes
  /// out what it has queued).
  HeadlessApp(LineSink& out, PackageInfo package, update::UpdaterSettings updater,
              std::vector<std::string> arguments, std::function<void()> flush)
      : ShellApp(std::move(package), std::move(updater), std::move(arguments)),
        out_(out),
        flush_(std::move(flush)) {}

 protected:
  bool send_event(std::string_view name, std::string payload_json) override;
  void before_restart() override {
    if (flush_) flush_();
  }

 private:
  LineSink& out_;
  std::function<void()> flush_;
};

}  // namespace vidora::headless
