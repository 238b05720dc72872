// The one window the program opens, fixed when the program is built.
//
// Nothing reads it from a file or the environment. main_window() returns a
// reference to one immutable object that lives as long as the program; any
// thread may read it.
#pragma once

#include <cstdint>
#include <string_view>

namespace vidora::config {

/// An opaque colour, 8 bits a channel.
struct Rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;

  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct WindowConfig {
  /// The name the permissions and the shell address the window by.
  std::string_view label;
  /// A page file of the program itself, loaded into the window.
  std::string_view url;
  std::string_view title;
  int width = 0, height = 0;
  /// The smallest size the user can give the window; there is no largest.
  int min_width = 0, min_height = 0;
  bool center = false, resizable = false, maximizable = false, minimizable = false,
       closable = false;
  bool fullscreen = false, maximized = false;
  bool focus = false, visible = false, decorations = false, shadow = false;
  bool transparent = false, always_on_top = false, skip_taskbar = false;
  /// Whether the shell itself takes files dropped on the window.
  bool drag_drop_enabled = false;
  /// Whether the window is hidden from screen capture.
  bool content_protected = false;
  /// Whether the usual zoom keys scale the page.
  bool zoom_hotkeys = false;
  /// Whether the page runs without keeping any storage between runs.
  bool private_browsing = false;
  /// Shown before the page paints; the same colour as the page's own
  /// background, so that opening the window shows no flash.
  Rgba background;
};

/// The window the shell creates at start.
[[nodiscard]] const WindowConfig& main_window();

}  // namespace vidora::config
