/*
 * Records the latest primary-button press or release on the web view. When the page asks, it uses
 * that press's position and timestamp to begin a window manager move. It also toggles
 * maximization.
 */
#include "shell/desktop/window_drag.h"

namespace vidora::desktop {

WindowDrag::WindowDrag(GtkWindow* window, GtkWidget* widget) : window_(window) {
  g_signal_connect(widget, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(widget, "button-release-event", G_CALLBACK(on_button), this);
}

gboolean WindowDrag::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button == GDK_BUTTON_PRIMARY) {
    auto* drag = static_cast<WindowDrag*>(self);
    // A release clears held_, so a request that arrives after the button came up starts nothing.
    drag->held_ = event->type != GDK_BUTTON_RELEASE;
    drag->root_x_ = event->x_root;
    drag->root_y_ = event->y_root;
    drag->time_ = event->time;
  }
  return FALSE;  // the page gets every press too
}

bool WindowDrag::start() {
  if (!held_) return false;
  held_ = false;  // the window manager takes the release from here
  // The remembered press's root coordinates and event time go to the window manager. Fractional
  // positions are truncated to whole pixels.
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, static_cast<gint>(root_x_),
                             static_cast<gint>(root_y_), time_);
  return true;
}

void WindowDrag::toggle_maximize() {
  if (gtk_window_is_maximized(window_)) {
    gtk_window_unmaximize(window_);
  } else {
    gtk_window_maximize(window_);
  }
}

}  // namespace vidora::desktop
