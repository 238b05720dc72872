// Small commands that reach the desktop: show a folder, open one of the
// maker's web pages, answer the version.
//
// The folder and the address are handed to the system's opener
// (`platform/opener.h`) as its one argument, unchanged and unchecked: whatever
// the opener then does with it is outside the program, and it is never waited
// for. No shared state; every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>

#include "bridge/app_handle.h"
#include "core/error.h"

namespace vidora {

/// Starts the opener with `path`. Error: the system's text when the opener
/// cannot be started.
[[nodiscard]] Expected<void> open_folder(const std::string& path);

/// Starts the opener with `url` when it begins with one of the maker's site
/// prefixes; otherwise fails with "Endereço não permitido." and starts
/// nothing.
[[nodiscard]] Expected<void> open_site(const std::string& url);

/// True when `url` begins, byte for byte, with an allowed site prefix.
[[nodiscard]] bool site_allowed(std::string_view url);

/// The application's version as a semantic version, such as "0.3.4".
[[nodiscard]] std::string app_version(const PackageInfo& package);

}  // namespace vidora
