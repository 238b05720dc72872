// The program that shows a folder or a web address to the user.
//
// On Windows it is the file manager, "explorer.exe" in the system folder,
// which hands a web address on to the default browser; on other systems it
// is the desktop's opener "xdg-open", found on PATH when it is started.
//
// All functions are thread-safe.
#pragma once

#include <optional>
#include <string>

namespace vidora {

/// The program to start, with the folder or address as its one argument.
[[nodiscard]] std::string opener_program();

/// "explorer.exe" in `system_root` (the value of "SystemRoot", used
/// unchanged), or in "C:\Windows" when it is unset or empty.
[[nodiscard]] std::string windows_explorer_program(const std::optional<std::string>& system_root);

}  // namespace vidora
