// Whether the display renders OpenGL in software (llvmpipe and its kind, as
// on Xvfb, in many virtual machines and on remote desktops).
//
// There WebKit's GL video sink paints video with wrong colours and uploads
// frames slowly, so the shell turns it off for such displays only
// (WEBKIT_GST_DISABLE_GL_SINK=1, unless the user set it), before the web
// process starts. Main thread only.
//
// Skia's painting stays at WebKit's default, its GPU workers on the
// software rasteriser, although their faults there can end the web
// process: painting on the CPU (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1) has no
// such workers but brought fewer preview frames to the screen on Xvfb
// (bench/window_paint_bench.py), and the window recovers from a web
// process that dies (page_recovery.h).
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace vidora::desktop {

/// True when `renderer`, an OpenGL renderer string, names a software
/// rasteriser.
[[nodiscard]] bool is_software_renderer(std::string_view renderer);

/// Asks the display of the realized `window` which renderer it uses and, for
/// a software one, keeps the GL video sink off.
void prefer_plain_video_sink_on_software_display(GtkWidget* window);

}  // namespace vidora::desktop
