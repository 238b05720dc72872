/*
 * Shapes the client's error texts and checks a request before it is sent. Every failure text
 * passes through one_line. sending_failed and reading_failed split failures into those before and
 * after the final head. check_request refuses non-http schemes, and header values holding CR, LF
 * or NUL, before any connection is made.
 */
#include "update/http_client_common.h"

#include <fmt/format.h>

#include <optional>

#include "update/url_reference.h"

namespace vidora::update {
namespace {

bool has_line_break(std::string_view value) {
  // The explicit length of 3 keeps the NUL in the set; a literal without it would end at the NUL.
  return value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::string one_line(std::string text) {
  for (char& c : text) {
    // Comparing as unsigned keeps bytes of 0x80 and above, such as UTF-8, and turns only C0
    // controls and DEL into spaces.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::unexpected<std::string> sending_failed(const HttpRequest& request, std::string_view why) {
  return std::unexpected(
      one_line("error sending request for url (" + request.url + "): " + std::string(why)));
}

std::unexpected<std::string> reading_failed(std::string_view why) {
  return std::unexpected(one_line("error reading response body: " + std::string(why)));
}

bool is_past_body_bound(const HttpRequest& request, std::uint64_t received) {
  // With no bound set, a body is never past it. A body exactly equal to the bound is still
  // accepted.
  return request.max_body_bytes && received > *request.max_body_bytes;
}

std::unexpected<std::string> body_too_long(const HttpRequest& request) {
  return reading_failed(fmt::format("the body is longer than the {} bytes allowed",
                                    request.max_body_bytes.value_or(0)));
}

std::unexpected<std::string> unusable_length(std::string_view value) {
  return reading_failed(fmt::format(
      "the Content-Length header \"{}\" is not a whole number, so the body's end is unknown",
      value));
}

bool is_http_address(std::string_view url) {
  const std::optional<std::string> scheme = url_scheme(url);
  return scheme == "http" || scheme == "https";
}

std::expected<void, std::string> check_request(const HttpRequest& request) {
  // A text of its own instead of a library's, whatever the scheme.
  if (!is_http_address(request.url)) return sending_failed(request, "unsupported scheme");
  if (has_line_break(request.accept) || has_line_break(request.user_agent)) {
    return sending_failed(request, "a header value holds a line break");
  }
  return {};
}

}  // namespace vidora::update
