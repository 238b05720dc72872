// The program starts itself through the process layer's detached start.
#include <cerrno>

#include "platform/process.h"
#include "platform/self_restart.h"
#include "platform/system_info.h"

namespace vidora {

std::expected<void, SystemError> start_program_anew(std::span<const std::string> arguments) {
  std::optional<std::filesystem::path> running = executable_path();
  if (!running) return std::unexpected(SystemError{ENOENT});
  ProcessOptions options;
  options.input = InputMode::kEmpty;
  options.output = OutputMode::kDiscard;
  options.error = OutputMode::kInherit;
  return spawn_detached(running->string(), arguments, options);
}

}  // namespace vidora
