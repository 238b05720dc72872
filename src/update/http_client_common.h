// What the HTTP client's implementations share: the checks made before
// anything is sent, the rule for redirects and the forms of the error texts.
//
// Pure and thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "update/http_client.h"

namespace vidora::update {

/// Redirects followed in one call; one more is a failure.
inline constexpr int kMaxRedirects = 10;

/// Control characters (line breaks among them) as spaces, without trailing
/// spaces: error texts end up in one sentence shown to the user.
[[nodiscard]] std::string one_line(std::string text);

/// "error sending request for url (<url>): <why>", for failures before the
/// final head arrived.
[[nodiscard]] std::unexpected<std::string> sending_failed(const HttpRequest& request,
                                                          std::string_view why);
/// "error reading response body: <why>", for failures after it.
[[nodiscard]] std::unexpected<std::string> reading_failed(std::string_view why);

/// Whether a body of `received` bytes so far has gone past the request's
/// bound.
[[nodiscard]] bool is_past_body_bound(const HttpRequest& request, std::uint64_t received);
/// The reading failure for a body past the request's bound.
[[nodiscard]] std::unexpected<std::string> body_too_long(const HttpRequest& request);

/// The reading failure for a body whose end its Content-Length `value`
/// cannot tell.
[[nodiscard]] std::unexpected<std::string> unusable_length(std::string_view value);

/// http and https, in any letter case: the only addresses asked or followed.
[[nodiscard]] bool is_http_address(std::string_view url);

/// What must hold before a connection is made: an http or https address and
/// header values without line breaks (which would smuggle in headers).
[[nodiscard]] std::expected<void, std::string> check_request(const HttpRequest& request);

}  // namespace vidora::update
