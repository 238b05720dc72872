// On Linux the running executable is what /proc/self/exe names. When its file
// has been replaced since the program started (an update renames the new
// file over the old one), the old file is gone and the link reads
// "<path> (deleted)"; the program to start is then the new file at <path>.
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/process.h"
#include "platform/self_restart.h"
#include "platform/system_info.h"

namespace vidora {
namespace {

std::string program_to_start(const std::filesystem::path& running) {
  constexpr std::string_view kDeleted = " (deleted)";
  std::string path = running.string();
  std::error_code error;
  // A file that really is named so, and still there, is started as it is.
  if (!path.ends_with(kDeleted) || std::filesystem::exists(running, error)) return path;
  std::string replaced = path.substr(0, path.size() - kDeleted.size());
  // Nothing took its place: starting the gone file fails with the system's
  // own error for it.
  if (!std::filesystem::exists(replaced, error)) return path;
  return replaced;
}

}  // namespace

std::expected<void, SystemError> start_program_anew(std::span<const std::string> arguments) {
  std::optional<std::filesystem::path> running = executable_path();
  if (!running) return std::unexpected(SystemError{ENOENT});
  ProcessOptions options;
  options.input = InputMode::kEmpty;
  options.output = OutputMode::kDiscard;
  options.error = OutputMode::kInherit;
  return spawn_detached(program_to_start(*running), arguments, options);
}

}  // namespace vidora
