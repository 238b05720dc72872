// Which requests the media server answers, and which pages may read them.
//
// The server listens on the loopback interface only, but any web page the
// user opens can still make the browser send it requests. A Host header that
// does not name the server itself means a foreign name resolved to 127.0.0.1
// (DNS rebinding), so such requests are refused. Cross-origin reads are
// granted to the shell's own page only, never to every origin.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vidora {

/// True when there is at least one Host value and every one names
/// "127.0.0.1:{port}" or "localhost:{port}" (host name in any case, port in
/// decimal without leading zeros). Browsers always send Host, so a request
/// without one in the bytes read is refused: a long target could otherwise
/// push the Host line out of the read and slip past the check.
[[nodiscard]] bool is_allowed_host(const std::vector<std::string>& hosts, std::uint16_t port);

/// The request's origin when it is exactly one of `page_origins`; nothing
/// otherwise.
[[nodiscard]] std::optional<std::string> granted_origin(
    const std::optional<std::string>& origin, const std::vector<std::string>& page_origins);

}  // namespace vidora
