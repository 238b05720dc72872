#include "shell/headless/json_lines.h"

#include <cstdlib>

#include "bridge/page_request.h"
#include "platform/self_restart.h"

namespace vidora::headless {

bool HeadlessApp::send_event(std::string_view name, std::string payload_json) {
  out_.push(event_message(name, payload_json));
  return true;
}

std::string HeadlessApp::restart() {
  auto started = start_program_anew(arguments_);
  if (!started) return started.error().text();
  if (before_restart_) before_restart_();
  std::_Exit(0);
}

}  // namespace vidora::headless
