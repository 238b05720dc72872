// Moving the window from the page's drag region.
//
// The page asks to start a drag after its own mousedown handler ran, when
// GTK's event is long gone, so WindowDrag remembers the last primary-button
// press on the web view and hands that to the window manager. Main thread
// only.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace vidora::desktop {

class WindowDrag {
 public:
  /// Watches the presses and releases of `widget`, which lies in `window`;
  /// both must outlive this object.
  WindowDrag(GtkWindow* window, GtkWidget* widget);
  WindowDrag(const WindowDrag&) = delete;
  WindowDrag& operator=(const WindowDrag&) = delete;

  /// Lets the window manager move the window with the pointer, as long as
  /// the primary button is still held; false when it is not.
  bool start();

  /// Maximizes the window, or restores it when it is maximized.
  void toggle_maximize();

 private:
  static gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer self);

  GtkWindow* window_;
  bool held_ = false;
  double root_x_ = 0;
  double root_y_ = 0;
  std::uint32_t time_ = 0;
};

}  // namespace vidora::desktop
