// Whether the display renders OpenGL in software (llvmpipe and its kind, as
// on Xvfb, in many virtual machines and on remote desktops).
//
// There WebKit's GL video sink paints video with wrong colours and uploads
// frames slowly, so the shell turns it off for such displays only
// (WEBKIT_GST_DISABLE_GL_SINK=1, unless the user set it), before the web
// process starts. Main thread only.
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
