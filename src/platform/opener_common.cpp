#include "platform/opener.h"

namespace vidora {

std::string windows_explorer_program(const std::optional<std::string>& system_root) {
  // An empty value names no folder, so it counts as unset. Otherwise no
  // trimming and no check that the folder exists: the value is the system's
  // own, and a wrong one shows up as a failure to start.
  if (!system_root || system_root->empty()) return "C:\\Windows\\explorer.exe";
  return *system_root + "\\explorer.exe";
}

}  // namespace vidora
