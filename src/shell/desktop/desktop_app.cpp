/*
 * Passes events to the attached page channel, or reports them as dropped.
 */
#include "shell/desktop/desktop_app.h"

namespace vidora::desktop {

bool DesktopApp::send_event(std::string_view name, std::string payload_json) {
  PageChannel* channel = channel_.load();
  if (channel == nullptr) return false;
  channel->send_event(name, std::move(payload_json));
  return true;
}

}  // namespace vidora::desktop
