// The JSON-lines transport of the headless shell.
//
// One object per line on standard output. Values and payloads are the core's
// JSON text embedded unchanged. The line builders are pure; HeadlessApp may be
// used from any thread and only pushes lines to its LineSink, which must
// outlive it.
#pragma once

#include <string>
#include <string_view>

#include "bridge/app_handle.h"
#include "bridge/call.h"
#include "bridge/task_runtime.h"
#include "shell/headless/line_writer.h"

namespace vidora::headless {

/// {"id":<id>,"ok":true,"value":<json>} or {"id":<id>,"ok":false,"error":<json>}
[[nodiscard]] std::string answer_line(std::string_view id_json, const Answer& answer);
/// {"event":"<name>","payload":<json>}
[[nodiscard]] std::string event_line(std::string_view name, std::string_view payload_json);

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
