// Whether the display renders OpenGL in software (llvmpipe and its kind, as
// on Xvfb, in many virtual machines and on remote desktops), and what the
// web process is told there, before it starts, each setting unless the user
// set it. Main thread only.
//
// - WEBKIT_GST_DISABLE_GL_SINK=1: WebKit's GL video sink paints video with
//   wrong colours and uploads frames slowly on a software rasteriser.
// - WEBKIT_SKIA_ENABLE_CPU_RENDERING=1: Skia's GPU painting workers fault
//   inside the software rasteriser now and then, which ends the web process;
//   painting on the CPU has no such workers and, on Xvfb, brought as many
//   preview frames to the screen as fast after the start, at the same
//   processor cost (bench/window_paint_bench.py). WebGL is not affected.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace vidora::desktop {

/// True when `renderer`, an OpenGL renderer string, names a software
/// rasteriser.
[[nodiscard]] bool is_software_renderer(std::string_view renderer);

/// Asks the display of the realized `window` which renderer it uses and, for
/// a software one, gives the web process the settings above.
void prefer_plain_painting_on_software_display(GtkWidget* window);

}  // namespace vidora::desktop
