#include "shell/desktop/desktop_app.h"

#include <cstdlib>

#include "platform/self_restart.h"

namespace vidora::desktop {

bool DesktopApp::send_event(std::string_view name, std::string payload_json) {
  PageChannel* channel = channel_.load();
  if (channel == nullptr) return false;
  channel->send_event(name, std::move(payload_json));
  return true;
}

std::string DesktopApp::restart() {
  auto started = start_program_anew(arguments_);
  if (!started) return started.error().text();
  // At once, as closing the window ends it: nothing is torn down that
  // running threads may still use.
  std::_Exit(0);
}

}  // namespace vidora::desktop
