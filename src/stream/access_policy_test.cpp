/*
 * Table-driven checks of the two access rules: host lists tried against port 8123, and origins
 * against two page origins, each mismatch labelled with the first host or the origin.
 */
#include "stream/access_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidora {
namespace {

// One host list and whether is_allowed_host must accept it.
struct HostCase {
  std::vector<std::string> hosts;
  bool allowed;
};

TEST(IsAllowedHost, AcceptsOnlyTheServerItself) {
  const std::vector<HostCase> cases = {
      // Browsers always send Host; a request without one is not the page's.
      {{}, false},
      {{"127.0.0.1:8123"}, true},
      {{"localhost:8123"}, true},
      {{"LocalHost:8123"}, true},
      {{"127.0.0.1:8123", "localhost:8123"}, true},
      // A foreign name resolved to the loopback address.
      {{"evil.example:8123"}, false},
      {{"localhost.evil.example:8123"}, false},
      {{"127.0.0.1.evil.example:8123"}, false},
      // The wrong port, no port, a port written differently.
      {{"127.0.0.1:8124"}, false},
      {{"127.0.0.1"}, false},
      {{"localhost"}, false},
      {{"127.0.0.1:08123"}, false},
      {{"127.0.0.1:8123x"}, false},
      {{"[::1]:8123"}, false},
      {{""}, false},
      // One foreign line among allowed ones is enough to refuse.
      {{"127.0.0.1:8123", "evil.example:8123"}, false},
      {{"evil.example:8123", "127.0.0.1:8123"}, false},
  };
  for (const HostCase& c : cases) {
    EXPECT_EQ(is_allowed_host(c.hosts, 8123), c.allowed)
        << (c.hosts.empty() ? std::string("(none)") : c.hosts.front());
  }
}

// The port is formatted without padding, so 80 must appear as "80"; "0080" differs as a string and
// is refused.
TEST(IsAllowedHost, WritesSmallPortsWithTheirOwnDigits) {
  EXPECT_TRUE(is_allowed_host({"127.0.0.1:80"}, 80));
  EXPECT_FALSE(is_allowed_host({"127.0.0.1:0080"}, 80));
}

struct OriginCase {
  std::optional<std::string> origin;
  std::optional<std::string> granted;
};

TEST(GrantedOrigin, GrantsOnlyThePagesOwnOrigins) {
  const std::vector<std::string> page_origins = {"app://localhost", "http://app.localhost"};
  const std::vector<OriginCase> cases = {
      {"app://localhost", "app://localhost"},
      {"http://app.localhost", "http://app.localhost"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"null", std::nullopt},
      {"https://evil.example", std::nullopt},
      {"APP://LOCALHOST", std::nullopt},
      {"app://localhost/", std::nullopt},
      {"app://localhost.evil.example", std::nullopt},
  };
  for (const OriginCase& c : cases) {
    EXPECT_EQ(granted_origin(c.origin, page_origins), c.granted) << c.origin.value_or("(none)");
  }
  // With no page origins the search finds nothing, so even a known origin is refused.
  EXPECT_EQ(granted_origin(std::string("app://localhost"), {}), std::nullopt);
}

}  // namespace
}  // namespace vidora
