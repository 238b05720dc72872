/*
 * Builds the package identity and the updater settings from the compiled-in configuration, copying
 * its string views into owned strings.
 */
#include "bridge/package_info.h"

#include "config/identity.h"
#include "config/update_settings.h"

namespace vidora {

PackageInfo built_in_package_info() {
  return PackageInfo{.name = std::string(config::product_name()),
                     .version = std::string(config::version()),
                     .description = std::string(config::description()),
                     .package_name = std::string(config::package_name())};
}

update::UpdaterSettings built_in_updater_settings() {
  update::UpdaterSettings settings;
  // Exactly one endpoint, the configured one.
  settings.endpoints.emplace_back(config::update_endpoint());
  settings.public_key = config::update_public_key();
  settings.install_mode = config::windows_install_mode();
  // The user agent is "<product name>/<version>".
  settings.user_agent = std::string(config::product_name()) + "/" + std::string(config::version());
  return settings;
}

}  // namespace vidora
