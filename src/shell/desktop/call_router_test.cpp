#include "shell/desktop/call_router.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora::desktop {
namespace {

struct RouteCase {
  std::string command;
  std::string window;
  CallRoute route;
};

TEST(RouteCall, AppCommandsAlwaysShellCommandsOnlyWhereGranted) {
  const std::vector<RouteCase> cases = {
      // The application's own commands, whichever window calls.
      {"scan_folder", "main", CallRoute::kApplication},
      {"start_batch_export", "main", CallRoute::kApplication},
      {"get_presets", "another", CallRoute::kApplication},
      // What the page uses of the shell, granted to "main" only.
      {"event.listen", "main", CallRoute::kShell},
      {"dialog.open", "main", CallRoute::kShell},
      {"app.version", "main", CallRoute::kShell},
      {"window.start_dragging", "main", CallRoute::kShell},
      {"window.toggle_maximize", "main", CallRoute::kShell},
      {"dialog.open", "another", CallRoute::kRefused},
      // The self-updater's own commands: updates go through the app's.
      {"updater.check", "main", CallRoute::kRefused},
      {"updater.download_and_install", "main", CallRoute::kRefused},
      // Commands that change the window.
      {"window.set_size", "main", CallRoute::kRefused},
      {"window.close", "main", CallRoute::kRefused},
      // Near misses of real names are nothing.
      {"Scan_folder", "main", CallRoute::kRefused},
      {"dialog.open ", "main", CallRoute::kRefused},
      {"", "main", CallRoute::kRefused},
  };
  for (const RouteCase& c : cases) {
    EXPECT_EQ(route_call(c.command, c.window), c.route) << c.command << " from " << c.window;
  }
}

TEST(RouteCall, RefusalNamesTheCommandAndTheWindow) {
  EXPECT_EQ(refusal_text("window.close", "main"),
            "command `window.close` is not allowed for window `main`");
}

}  // namespace
}  // namespace vidora::desktop
