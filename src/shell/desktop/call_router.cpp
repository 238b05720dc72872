/*
 * Routes a page call by first looking the name up in the dispatcher's table, then checking the
 * permission grants for the calling window, and refusing everything else.
 */
#include "shell/desktop/call_router.h"

#include <fmt/format.h>

#include "bridge/dispatcher.h"
#include "config/permissions.h"

namespace vidora::desktop {

CallRoute route_call(std::string_view command, std::string_view window_label) {
  // An application command is routed before any grant check, so the window label plays no part in
  // it.
  if (find_command(command) != nullptr) return CallRoute::kApplication;
  if (config::is_granted(command, window_label)) return CallRoute::kShell;
  return CallRoute::kRefused;
}

std::string refusal_text(std::string_view command, std::string_view window_label) {
  return fmt::format("command `{}` is not allowed for window `{}`", command, window_label);
}

}  // namespace vidora::desktop
