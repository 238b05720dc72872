// The JSON-lines transport of the headless shell.
//
// One message (bridge/page_request.h) per line on standard output.
// HeadlessApp may be used from any thread and only pushes lines to its
// LineSink, which must outlive it.
#pragma once

#include <string>
#include <string_view>

#include "bridge/app_handle.h"
#include "bridge/task_runtime.h"
#include "shell/headless/line_writer.h"

namespace vidora::headless {

/// The application handle of the headless shell: events become lines.
class HeadlessApp final : public AppHandle {
 public:
  HeadlessApp(LineSink& out, PackageInfo package) : out_(out), package_(std::move(package)) {}

  [[nodiscard]] const PackageInfo& package_info() const override { return package_; }
  [[nodiscard]] TaskRuntime& tasks() override { return tasks_; }

 protected:
  bool send_event(std::string_view name, std::string payload_json) override;

 private:
  LineSink& out_;
  PackageInfo package_;
  ThreadPoolRuntime tasks_;
};

}  // namespace vidora::headless
