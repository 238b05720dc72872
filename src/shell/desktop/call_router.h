// Where a call of the page goes.
//
// The application's own commands (the dispatcher's table) are always
// callable. The shell's commands are callable only where the built-in
// permission table grants them to the calling window; every other name is
// refused, the self-updater's commands and those that change a window among
// them. Pure functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vidora::desktop {

enum class CallRoute {
  kInvalid,
  /// To the dispatcher, on a worker thread.
  kApplication,
  /// To the shell's own commands, on the main thread.
  kShell,
  /// Answered at once with refusal_text().
  kRefused,
};

[[nodiscard]] CallRoute route_call(std::string_view command, std::string_view window_label);

/// Why `command` is refused to the window `window_label`.
[[nodiscard]] std::string refusal_text(std::string_view command, std::string_view window_label);

}  // namespace vidora::desktop
