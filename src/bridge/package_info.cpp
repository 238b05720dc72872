#include "bridge/package_info.h"

#include "config/identity.h"

namespace vidora {

PackageInfo built_in_package_info() {
  return PackageInfo{std::string(config::product_name()), std::string(config::version())};
}

}  // namespace vidora
