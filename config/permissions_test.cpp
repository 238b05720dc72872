#include "config/permissions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "config/window.h"

namespace vidora::config {
namespace {

using namespace std::string_view_literals;

TEST(Permissions, WhatThePageMayCallInWhichWindow) {
  struct Case {
    std::string_view command;
    std::string_view window;
    bool granted;
  };
  const Case cases[] = {
      // What the page uses, in its own window.
      {"event.listen", "main", true},
      {"dialog.open", "main", true},
      {"app.version", "main", true},
      {"window.start_dragging", "main", true},
      {"window.toggle_maximize", "main", true},
      // The same in any other window, or none.
      {"event.listen", "settings", false},
      {"dialog.open", "Main", false},
      {"app.version", "main ", false},
      {"window.start_dragging", "", false},
      {"window.toggle_maximize", "mai", false},
      // Near spellings of granted names.
      {"Dialog.Open", "main", false},
      {"EVENT.LISTEN", "main", false},
      {"dialog.open ", "main", false},
      {" app.version", "main", false},
      {"dialog.open\0"sv, "main", false},
      {"dialog", "main", false},
      {"window.toggle_maximize.", "main", false},
      {"", "main", false},
      // The self-updater: updates go through the application's commands.
      {"updater.check", "main", false},
      {"updater.download", "main", false},
      {"updater.install", "main", false},
      {"updater.download_and_install", "main", false},
      // Commands that change the window or its page.
      {"window.set_size", "main", false},
      {"window.close", "main", false},
      {"window.destroy", "main", false},
      {"window.hide", "main", false},
      {"window.set_fullscreen", "main", false},
      {"window.set_always_on_top", "main", false},
      {"window.set_title", "main", false},
      {"window.maximize", "main", false},
      {"window.minimize", "main", false},
      {"webview.set_zoom", "main", false},
      // Other shell commands the page does not use.
      {"dialog.save", "main", false},
      {"event.emit", "main", false},
      {"shell.open", "main", false},
      {"process.exit", "main", false},
      // The application's own commands are not in this table at all.
      {"update_check", "main", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_granted(c.command, c.window), c.granted)
        << "\"" << c.command << "\" in \"" << c.window << "\"";
  }
}

// The list the shell registers from is the same grants, no more: five
// distinct commands, each for the window the shell actually opens.
TEST(Permissions, GrantListMatchesTheWindowThatExists) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const Grant& grant : shell_command_grants()) {
    EXPECT_EQ(grant.window, main_window().label) << grant.command;
    EXPECT_TRUE(is_granted(grant.command, grant.window)) << grant.command;
    seen.emplace(grant.command, grant.window);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(shell_command_grants().size(), 5u);
}

}  // namespace
}  // namespace vidora::config
