/*
 * Detects a software OpenGL rasteriser by realizing a throwaway GL context on the window's surface
 * and reading its renderer string, and then sets the web process's environment to match. No
 * context is created when both settings already exist.
 */
#include "shell/desktop/software_display.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "shell/desktop/gobject_ptr.h"

namespace vidora::desktop {

bool is_software_renderer(std::string_view renderer) {
  static constexpr std::array<std::string_view, 3> kSoftware = {"llvmpipe", "softpipe", "swrast"};
  for (std::string_view name : kSoftware) {
    // This is a substring match, so "llvmpipe (LLVM 15.0.6, 256 bits)" counts, as does any string
    // that contains one of the names.
    if (renderer.find(name) != std::string_view::npos) return true;
  }
  return false;
}

void prefer_plain_painting_on_software_display(GtkWidget* window) {
  static constexpr std::array<const char*, 2> kSoftwareDisplaySettings = {
      "WEBKIT_GST_DISABLE_GL_SINK", "WEBKIT_SKIA_ENABLE_CPU_RENDERING"};
  const bool all_set = std::ranges::all_of(
      kSoftwareDisplaySettings, [](const char* name) { return std::getenv(name) != nullptr; });
  if (all_set) return;
  GdkWindow* surface = gtk_widget_get_window(window);
  // A widget that is not yet realized has no GdkWindow, so the check is skipped then.
  if (surface == nullptr) return;
  GError* error = nullptr;
  auto context = adopt(gdk_window_create_gl_context(surface, &error));
  if (!context || !gdk_gl_context_realize(context.get(), &error)) {
    // No GL at all: WebKit falls back by itself.
    g_clear_error(&error);
    return;
  }
  // The context must be current for glGetString to answer. It is released again before returning.
  gdk_gl_context_make_current(context.get());
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const bool software = renderer != nullptr && is_software_renderer(renderer);
  gdk_gl_context_clear_current();
  if (!software) return;
  // An overwrite flag of 0 keeps any value the user set; only missing settings get "1".
  for (const char* name : kSoftwareDisplaySettings) setenv(name, "1", 0);
}

}  // namespace vidora::desktop
