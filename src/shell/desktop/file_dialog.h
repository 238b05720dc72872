// The system's file chooser, as the page's openDialog() asks for it.
//
// Main thread only. The dialog is modal to its parent and runs without a
// nested loop: open_file_dialog returns at once and answers when the user
// closes the dialog.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "bridge/call.h"

namespace vidora::desktop {

/// Opens the chooser that `options` ({directory, multiple, title}, each
/// optional) describes over `parent` and answers with the chosen path, an
/// array of paths when multiple is true, or null when the user cancels.
void open_file_dialog(GtkWindow* parent, const nlohmann::json& options,
                      std::function<void(Answer)> respond);

}  // namespace vidora::desktop
