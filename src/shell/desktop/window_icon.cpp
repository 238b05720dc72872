#include "shell/desktop/window_icon.h"

#include <string_view>

#include "shell/desktop/gobject_ptr.h"

namespace vidora::desktop {

/// The 256-pixel PNG of the icon set, compiled in by the build.
std::string_view window_icon_png();

void set_window_icon(GtkWindow* window) {
  const std::string_view png = window_icon_png();
  auto loader = adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
  // Closed whatever the write did: a loader left open complains when freed.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return;
  GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (icon != nullptr) gtk_window_set_icon(window, icon);
}

}  // namespace vidora::desktop
