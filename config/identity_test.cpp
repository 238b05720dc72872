/*
 * Checks that the compiled identity agrees with itself: the version equals the build's
 * VIDORA_PROJECT_VERSION and is three plain numbers, the identifier ends in the package name, and
 * each site prefix is an https host under the domain read from the identifier.
 */
#include "config/identity.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vidora::config {
namespace {

TEST(Identity, VersionIsTheBuildsSemanticVersion) {
  EXPECT_EQ(version(), VIDORA_PROJECT_VERSION);
  // major.minor.patch, each a number without leading zeros.
  std::string_view rest = version();
  // For "1.20.3", part 0 finds the dot at 1 and takes "1", part 1 takes "20", and part 2 takes the
  // whole rest, "3". A fourth part such as "3.4" fails the digit check.
  for (int part = 0; part < 3; ++part) {
    std::size_t end = part < 2 ? rest.find('.') : rest.size();
    ASSERT_NE(end, std::string_view::npos) << version();
    std::string_view number = rest.substr(0, end);
    ASSERT_FALSE(number.empty()) << version();
    EXPECT_TRUE(number == "0" || number[0] != '0') << version();
    for (char c : number) EXPECT_TRUE(c >= '0' && c <= '9') << version();
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
  }
}

TEST(Identity, IdentifierIsReverseDomainOfThePackage) {
  EXPECT_EQ(identifier().size(), 20u);
  EXPECT_TRUE(identifier().ends_with(std::string(".") + std::string(package_name())));
}

// Each prefix is "https://" + a host of the maker named in the identifier +
// "/", so that no address elsewhere can slip through a prefix match.
TEST(Identity, SitePrefixesAreTheMakersHosts) {
  // Drops the last dot-separated label and reverses the other two: "com.example.app" becomes
  // "com.example" and then "example.com".
  std::string_view reversed = identifier().substr(0, identifier().rfind('.'));  // com.maker
  std::size_t dot = reversed.find('.');
  std::string maker_domain =
      std::string(reversed.substr(dot + 1)) + "." + std::string(reversed.substr(0, dot));

  ASSERT_EQ(allowed_site_prefixes().size(), 2u);
  for (std::string_view prefix : allowed_site_prefixes()) {
    ASSERT_TRUE(prefix.starts_with("https://")) << prefix;
    ASSERT_TRUE(prefix.ends_with("/")) << prefix;
    std::string_view host = prefix.substr(8, prefix.size() - 9);
    EXPECT_EQ(host.find('/'), std::string_view::npos) << prefix;
    EXPECT_TRUE(host == maker_domain || host.ends_with("." + maker_domain)) << prefix;
    for (char c : host) EXPECT_FALSE(c >= 'A' && c <= 'Z') << prefix;
  }
}

}  // namespace
}  // namespace vidora::config
