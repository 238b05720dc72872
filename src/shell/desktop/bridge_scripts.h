// The bridge scripts, compiled into the program from scripts/*.js.
#pragma once

#include <string_view>

namespace vidora::desktop {

/// window.vidoraBridge's invoke(), listen() and appVersion(), the channel
/// to the shell and the drag region.
[[nodiscard]] std::string_view core_bridge_script();
/// openDialog(), added to the object the core script made.
[[nodiscard]] std::string_view dialog_bridge_script();

}  // namespace vidora::desktop
