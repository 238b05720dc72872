/*
 * Decides by plain string comparison: Host values are lowered in ASCII and must equal one of two
 * loopback forms built from the port, while an origin must equal a page origin exactly, case
 * included.
 */
#include "stream/access_policy.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"

namespace vidora {

bool is_allowed_host(const std::vector<std::string>& hosts, std::uint16_t port) {
  // Refused here because all_of holds for an empty list.
  if (hosts.empty()) return false;
  const std::string by_address = fmt::format("127.0.0.1:{}", port);
  const std::string by_name = fmt::format("localhost:{}", port);
  return std::ranges::all_of(hosts, [&](const std::string& host) {
    std::string lower = ascii_lower(host);
    return lower == by_address || lower == by_name;
  });
}

std::optional<std::string> granted_origin(const std::optional<std::string>& origin,
                                          const std::vector<std::string>& page_origins) {
  if (!origin || std::ranges::find(page_origins, *origin) == page_origins.end()) {
    return std::nullopt;
  }
  return origin;
}

}  // namespace vidora
