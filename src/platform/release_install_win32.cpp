// A release for Windows is an MSI installer: written to the temporary folder
// under a name of its own and started through the system's msiexec, which
// replaces the program and starts it again once it has finished.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/random_tag.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/release_install.h"
#include "platform/system_info.h"
#include "platform/win32_text.h"

namespace vidora {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};

// msiexec's switch for each install mode; the passive one shows progress
// and asks nothing.
std::string mode_switch(std::string_view install_mode) {
  if (install_mode == "quiet") return "/quiet";
  if (install_mode == "basicUi") return "/qb";
  return "/passive";
}

std::expected<void, SystemError> write_new_file(const std::filesystem::path& path,
                                                std::string_view bytes) {
  HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) return std::unexpected(last_system_error());
  std::unique_ptr<void, HandleCloser> file(raw);
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(raw, bytes.data(), chunk, &written, nullptr)) {
      SystemError error = last_system_error();
      file.reset();
      ::DeleteFileW(path.c_str());
      return std::unexpected(error);
    }
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

std::expected<ReleaseInstalled, SystemError> install_release(
    const std::filesystem::path& /*executable*/, std::string_view release,
    std::string_view install_mode) {
  const std::filesystem::path installer = temp_directory() / ("vidora-" + random_tag() + ".msi");
  if (auto written = write_new_file(installer, release); !written) {
    return std::unexpected(written.error());
  }
  const std::string msiexec =
      environment_variable("SystemRoot").value_or("C:\\Windows") + "\\System32\\msiexec.exe";
  const std::vector<std::string> arguments = {"/i", native_path_bytes(installer),
                                              mode_switch(install_mode)};
  ProcessOptions options;
  options.input = InputMode::kEmpty;
  options.output = OutputMode::kDiscard;
  options.error = OutputMode::kDiscard;
  if (auto started = spawn_detached(msiexec, arguments, options); !started) {
    ::DeleteFileW(installer.c_str());
    return std::unexpected(started.error());
  }
  return ReleaseInstalled::kInstallerRunning;
}

}  // namespace vidora
