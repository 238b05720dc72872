/*
 * Builds the one WindowConfig that main_window() hands out. A lambda fills every field on the
 * first call, and each later call returns that same object.
 */
#include "config/window.h"

#include "config/identity.h"

namespace vidora::config {

const WindowConfig& main_window() {
  // Built on first use: the title comes from product_name(), which is not a
  // constant expression.
  static const WindowConfig kMain = [] {
    WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = product_name();
    // The opening size. The minimums below are smaller on both axes, which SizeLeavesRoomToShrink
    // checks, so the user can shrink the window from here.
    window.width = 1240;
    window.height = 800;
    window.min_width = 980;
    window.min_height = 660;
    window.center = true;
    window.resizable = true;
    window.maximizable = true;
    window.minimizable = true;
    window.closable = true;
    window.fullscreen = false;
    window.maximized = false;
    window.focus = true;
    window.visible = true;
    window.decorations = true;
    window.shadow = true;
    window.transparent = false;
    window.always_on_top = false;
    window.skip_taskbar = false;
    window.drag_drop_enabled = true;
    window.content_protected = false;
    window.zoom_hotkeys = false;
    window.private_browsing = false;
    // Alpha 255 makes it opaque. The test reads the page's style.css and requires this to equal
    // body's colour, so a change to either needs the same change to the other.
    window.background = Rgba{23, 23, 23, 255};
    return window;
  }();
  return kMain;
}

}  // namespace vidora::config
