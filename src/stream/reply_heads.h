// The bytes of the media server's replies.
//
// Every line ends with CR LF and an empty line closes the head; numbers are
// decimal without leading zeros. Every reply says "Connection: close" or
// carries no body: one request per connection. `allowed_origin`, when set,
// becomes the Access-Control-Allow-Origin line; without it the line is left
// out. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stream/byte_range.h"

namespace vidora {

/// "200 OK" head for a whole file of `length` bytes.
[[nodiscard]] std::string full_reply_head(std::string_view media_type, std::uint64_t length,
                                          const std::optional<std::string>& allowed_origin);

/// "206 Partial Content" head for `range` of a file of `length` bytes.
[[nodiscard]] std::string partial_reply_head(std::string_view media_type, ByteRange range,
                                             std::uint64_t length,
                                             const std::optional<std::string>& allowed_origin);

/// "204 No Content", the answer to OPTIONS: the methods and the one request
/// header a page may use.
[[nodiscard]] std::string options_reply(const std::optional<std::string>& allowed_origin);

/// "404 Not Found" with an empty body (45 bytes).
[[nodiscard]] std::string_view not_found_reply();

}  // namespace vidora
