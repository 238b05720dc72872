// On Windows the running executable is the module file the system loaded.
// Windows keeps a running program's file from being replaced, so an update
// has to move it aside first; the path the system reports stays the one the
// program was started from, where the new file then is.
#include <windows.h>

#include <filesystem>
#include <optional>

#include "platform/process.h"
#include "platform/self_restart.h"
#include "platform/system_info.h"
#include "platform/win32_text.h"

namespace vidora {

std::expected<void, SystemError> start_program_anew(std::span<const std::string> arguments) {
  std::optional<std::filesystem::path> running = executable_path();
  if (!running) {
    SystemError error = last_system_error();
    if (error.code == 0) error.code = ERROR_FILE_NOT_FOUND;
    return std::unexpected(error);
  }
  ProcessOptions options;
  options.input = InputMode::kEmpty;
  options.output = OutputMode::kDiscard;
  options.error = OutputMode::kInherit;
  // A console program started anew keeps the console it was started in, so
  // that its standard error still goes there; CREATE_NO_WINDOW would leave it
  // without one. A windowed program gets no console either way.
  options.console = ConsoleWindow::kDefault;
  return spawn_detached(win32::narrow(running->wstring()), arguments, options);
}

}  // namespace vidora
