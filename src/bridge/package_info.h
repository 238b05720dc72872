// The package information and updater settings that every shell hands to
// the core.
#pragma once

#include "bridge/app_handle.h"

namespace vidora {

/// Name, version, description and package name from the built-in
/// configuration.
[[nodiscard]] PackageInfo built_in_package_info();

/// The updater's settings from the built-in configuration: its one
/// endpoint, the release signing key, the Windows install mode, and a user
/// agent naming this program and version.
[[nodiscard]] update::UpdaterSettings built_in_updater_settings();

}  // namespace vidora
