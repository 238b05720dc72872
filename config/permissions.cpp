#include "config/permissions.h"

#include <algorithm>
#include <array>

namespace vidora::config {
namespace {

// The label of the one window (config/window.h); repeated here as a
// constant so that the table stays a constant expression.
constexpr std::string_view kMainWindow = "main";

constexpr std::array<Grant, 5> kGrants = {{
    {shell_command::kEventListen, kMainWindow},
    {shell_command::kDialogOpen, kMainWindow},
    {shell_command::kAppVersion, kMainWindow},
    {shell_command::kWindowStartDragging, kMainWindow},
    {shell_command::kWindowToggleMaximize, kMainWindow},
}};

}  // namespace

std::span<const Grant> shell_command_grants() { return kGrants; }

bool is_granted(std::string_view command, std::string_view window) {
  // No normalising of either name: a grant is for one exact spelling, so
  // that "Dialog.Open" or "dialog.open " cannot pass for the granted one.
  return std::ranges::any_of(kGrants, [&](const Grant& grant) {
    return grant.command == command && grant.window == window;
  });
}

}  // namespace vidora::config
