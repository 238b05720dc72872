// The package information that every shell hands to the core.
#pragma once

#include "bridge/app_handle.h"

namespace vidora {

/// Name and version from the built-in configuration.
[[nodiscard]] PackageInfo built_in_package_info();

}  // namespace vidora
