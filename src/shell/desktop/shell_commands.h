// The shell's own commands, as the page's bridge calls them: the version,
// listening to events, the file chooser, dragging the window and the
// maximize toggle. Only granted commands get here (call_router.h).
//
// Main thread only; every command answers through call.respond, the file
// chooser when it closes, the others at once.
#pragma once

#include <gtk/gtk.h>

#include "bridge/app_handle.h"
#include "bridge/call.h"
#include "shell/desktop/page_channel.h"
#include "shell/desktop/window_drag.h"

namespace vidora::desktop {

/// What the shell's commands act on; all of it outlives every call.
struct ShellTargets {
  GtkWindow* window = nullptr;
  PageChannel* channel = nullptr;
  WindowDrag* drag = nullptr;
  const PackageInfo* package = nullptr;
};

void run_shell_command(Call call, const ShellTargets& targets);

}  // namespace vidora::desktop
