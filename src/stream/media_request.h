// What the media server reads from a request.
//
// The server reads one buffer of a connection and takes from it the request
// line and the few headers it acts on; everything else is ignored. Pure
// functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidora {

struct MediaRequest {
  /// The request line's first word; "GET" when it has none.
  std::string method;
  /// The request line's second word; "/" when it has none.
  std::string target;
  /// The value of the last Range line, trimmed.
  std::optional<std::string> range;
  /// The values of every Host line, trimmed, in order.
  std::vector<std::string> hosts;
  /// The value of the last Origin line, trimmed.
  std::optional<std::string> origin;
};

/// Reads the request in `bytes` (invalid UTF-8 becomes U+FFFD). Lines end at
/// LF, a CR just before the LF excluded. The first line is the request line,
/// split at white space. Every later line is a candidate header, the blank
/// line included: a line whose name, ASCII letters in any case, is directly
/// followed by ":" counts.
[[nodiscard]] MediaRequest parse_media_request(std::string_view bytes);

/// The id in a target "/video/{id}", up to the first "?" and not decoded;
/// nothing when the target does not begin with "/video/".
[[nodiscard]] std::optional<std::string_view> media_id_from_target(std::string_view target);

}  // namespace vidora
