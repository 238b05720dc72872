/*
 * Turns each event into one line queued on the LineSink; sending always reports success.
 */
#include "shell/headless/json_lines.h"

#include "bridge/page_request.h"

namespace vidora::headless {

bool HeadlessApp::send_event(std::string_view name, std::string payload_json) {
  out_.push(event_message(name, payload_json));
  return true;
}

}  // namespace vidora::headless
