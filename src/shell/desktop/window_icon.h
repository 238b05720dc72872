// The program's icon on its window, from a picture compiled into the
// program, so the window shows it even when nothing is installed.
#pragma once

#include <gtk/gtk.h>

namespace vidora::desktop {

/// Main thread only. Leaves the window without an icon if the picture does
/// not decode (the toolkit then shows its default).
void set_window_icon(GtkWindow* window);

}  // namespace vidora::desktop
