// Which of the shell's own commands the page may call, window by window.
//
// The page may always call the application's commands; those are not in this
// table. Of the shell's commands it may call only those granted to its
// window, and the table grants exactly what the page uses: listening to
// events, the folder dialog, the version, dragging the window and the
// maximize toggle. Everything else is refused. In particular the shell's
// self-updater commands ("updater.check", "updater.download",
// "updater.install", "updater.download_and_install") are refused, so that an
// update goes only through the application's commands update_check and
// update_install; and so is every command that changes a window
// (setting its size, closing it, going fullscreen, zooming the page, ...),
// so that a page gone wrong cannot hide or reshape the window.
//
// The table is fixed when the program is built. Every function may be called
// from any thread; the returned span views static storage.
#pragma once

#include <span>
#include <string_view>

namespace vidora::config {

/// The shell's own commands, by the names the page's bridge script uses.
namespace shell_command {
inline constexpr std::string_view kAppVersion = "app.version";
inline constexpr std::string_view kEventListen = "event.listen";
inline constexpr std::string_view kDialogOpen = "dialog.open";
inline constexpr std::string_view kWindowStartDragging = "window.start_dragging";
inline constexpr std::string_view kWindowToggleMaximize = "window.toggle_maximize";
}  // namespace shell_command

/// One shell command granted to one window.
struct Grant {
  std::string_view command;
  std::string_view window;
};

/// Every grant, in a fixed order. Only these five, all for "main".
[[nodiscard]] std::span<const Grant> shell_command_grants();

/// True when `command` is granted to the window labelled `window`; names are
/// matched byte for byte, case-sensitively.
[[nodiscard]] bool is_granted(std::string_view command, std::string_view window);

}  // namespace vidora::config
