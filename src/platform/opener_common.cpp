#include "platform/opener.h"

namespace vidora {

std::string windows_explorer_program(const std::optional<std::string>& system_root) {
  // No trimming and no check that the folder exists: the value is the
  // system's own, and a wrong one shows up as a failure to start.
  return system_root.value_or("C:\\Windows") + "\\explorer.exe";
}

}  // namespace vidora
