// The one window of the program: a GTK window around the web view that shows
// the page, made from the built-in window settings.
//
// Main thread only. The window lives until the process ends: closing it
// quits the main loop, and the shell then ends the process without tearing
// the window down, since worker threads may still hold its channel.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <memory>
#include <string>

#include "bridge/page_request.h"
#include "shell/desktop/app_context.h"
#include "shell/desktop/page_channel.h"
#include "shell/desktop/page_recovery.h"
#include "shell/desktop/shell_commands.h"
#include "shell/desktop/window_drag.h"

namespace vidora::desktop {

class MainWindow {
 public:
  /// Creates and shows the window of `context`, its web view wired to
  /// `application` (the dispatcher), and starts loading the page. `context`
  /// must outlive the window. The shell's own description of the failure
  /// when the window or the web view cannot be made.
  [[nodiscard]] static std::expected<std::unique_ptr<MainWindow>, std::string> open(
      const AppContext& context, CallHandler application);

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  [[nodiscard]] PageChannel& channel() { return *channel_; }
  [[nodiscard]] GtkWindow* window() { return window_; }
  [[nodiscard]] WebKitWebView* web_view() { return view_; }

 private:
  // Only open() makes windows; the key lets it use make_unique.
  struct Key {
    explicit Key() = default;
  };

 public:
  MainWindow(Key, const AppContext& context, GtkWindow* window, WebKitWebView* view);

 private:
  GtkWindow* window_;    // owned by GTK's list of toplevels
  WebKitWebView* view_;  // owned by window_
  std::unique_ptr<PageChannel> channel_;
  std::unique_ptr<PageRecovery> recovery_;
  std::unique_ptr<WindowDrag> drag_;
  ShellTargets targets_;
};

}  // namespace vidora::desktop
