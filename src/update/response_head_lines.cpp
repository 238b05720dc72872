/*
 * Builds the head of one HTTP response at a time from its header lines. take_line resets all state
 * on each status line. While the head is open it records Content-Length, Transfer-Encoding and
 * Location, and the first blank line closes it. The accessors and is_final only read that state,
 * so every line of a transfer must be fed in arrival order. Callers check is_final before treating
 * what follows as that head's body. parse_whole_number is public, and take_line also uses it to
 * read Content-Length.
 */
#include "update/response_head_lines.h"

#include <limits>

#include "core/text.h"

namespace vidora::update {
namespace {

// Line-end bytes count as blanks, so lines can arrive ending in CRLF, LF or nothing and trim to
// the same text.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// "HTTP/1.1 404 Not Found" → 404 and "Not Found". A status that is not three
// digits gives 0: libcurl refuses such a head anyway.
void read_status_line(std::string_view line, ResponseHead& head) {
  // Everything after the first space holds the status and reason; a line with no space gives
  // status 0 and an empty reason.
  std::size_t space = line.find(' ');
  std::string_view rest = space == std::string_view::npos ? "" : line.substr(space + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  head.status = 0;
  // The status must be exactly three digits, the first 1 to 9, ending at the end of the text or at
  // a blank. "2000 OK" or "20x" therefore keep status 0, and the whole rest becomes the reason.
  if (rest.size() >= 3 && rest[0] >= '1' && rest[0] <= '9' && rest[1] >= '0' && rest[1] <= '9' &&
      rest[2] >= '0' && rest[2] <= '9' && (rest.size() == 3 || is_blank(rest[3]))) {
    head.status = (rest[0] - '0') * 100 + (rest[1] - '0') * 10 + (rest[2] - '0');
    rest.remove_prefix(3);
  }
  head.reason = std::string(trim_blanks(rest));
}

}  // namespace

std::optional<std::uint64_t> parse_whole_number(std::string_view text) {
  text = trim_blanks(text);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Rejects before multiplying, so the value never wraps. With value 1844674407370955161: digit
    // 5 gives (max-5)/10 = 1844674407370955161, not greater, and the result is exactly the 64-bit
    // maximum. Digit 6 gives 1844674407370955160, which is smaller than value, so it is refused.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

void ResponseHeadLines::take_line(std::string_view line) {
  if (starts_with_ascii_case_insensitive(line, "HTTP/")) {
    // A new status line starts a fresh head. Length, chunking and Location of an interim or
    // redirect head are all dropped, so none of them carries over to the next head.
    head_ = ResponseHead{};
    read_status_line(trim_blanks(line), head_);
    started_ = true;
    complete_ = false;
    chunked_ = false;
    location_.clear();
    malformed_length_.reset();
    return;
  }
  // Lines before any status line are ignored. So are lines after the blank line that ended the
  // head, such as trailers after a chunked body.
  if (!started_ || complete_) return;
  std::string_view field = trim_blanks(line);
  // A line that is empty after trimming ("\r\n", "\n" or "") ends the head.
  if (field.empty()) {
    complete_ = true;
    return;
  }
  std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return;
  // Names are lowered so they match in any case; a repeated field overwrites the earlier value.
  std::string name = ascii_lower(trim_blanks(field.substr(0, colon)));
  std::string_view value = trim_blanks(field.substr(colon + 1));
  if (name == "content-length") {
    head_.content_length = parse_whole_number(value);
    // The two results are set independently. "12abc" gives no length and keeps the text as
    // malformed. Twenty digits give no length and no malformed text, because every character is a
    // digit.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
      malformed_length_ = std::string(value);
    } else {
      malformed_length_.reset();
    }
  } else if (name == "transfer-encoding") {
    // The last coding is the one that frames the body.
    chunked_ = ascii_lower(value).ends_with("chunked");
  } else if (name == "location") {
    location_ = std::string(value);
  }
}

bool ResponseHeadLines::is_final() const {
  if (!complete_) return false;
  // A head whose status line could not be read has status 0, which is neither interim nor a
  // redirect, so it is final once complete.
  bool interim = head_.status >= 100 && head_.status < 200;
  // A redirect is followed only when the Location has a value.
  bool followed_redirect = head_.status >= 300 && head_.status < 400 && !location_.empty();
  return !interim && !followed_redirect;
}

}  // namespace vidora::update
