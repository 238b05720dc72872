/*
 * Checks that the built-in package information carries the configured name, version, description
 * and package name, compared as a whole.
 */
#include "bridge/package_info.h"

#include <gtest/gtest.h>

namespace vidora {
namespace {

TEST(PackageInfo, CarriesAllFourPartsOfTheIdentity) {
  const PackageInfo expected{.name = "Vidora",
                             .version = "0.3.4",
                             .description = "Vidora — Edição e exportação de vídeos em lote",
                             .package_name = "vidora"};
  EXPECT_EQ(built_in_package_info(), expected);
}

}  // namespace
}  // namespace vidora
