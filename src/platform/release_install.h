// Putting a verified release of the program in place.
//
// Only ever called with bytes whose signature has been checked: nothing here
// writes a release anywhere it could be started before that.
//
// On Linux a release is the new program file itself. It is written beside
// the running executable under a private name, made executable and renamed
// over the executable, so the program's path never names a half-written
// file; the running process keeps its old image until it starts anew. On
// Windows a release is an installer, written to the temporary folder and
// started in the configured install mode; it replaces the program and
// starts it again, so the caller ends the process at once.
//
// Thread safety: may be called from any thread; two calls at once must not
// be made (the update command guards against that).
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/system_error.h"

namespace vidora {

enum class ReleaseInstalled {
  kInvalid,
  /// The new program is in place: start it anew to run it.
  kRestartToRun,
  /// An installer runs: end this process now so that it can replace it.
  kInstallerRunning,
};

/// Installs `release` for the executable at `executable` (on Windows, starts
/// the installer with `install_mode`, such as "passive"). On an error the
/// old program stays as it was and no file of the release is left.
[[nodiscard]] std::expected<ReleaseInstalled, SystemError> install_release(
    const std::filesystem::path& executable, std::string_view release,
    std::string_view install_mode);

}  // namespace vidora
