#include "stream/media_request.h"

#include <algorithm>
#include <utility>

#include "core/text.h"

namespace vidora {
namespace {

// Length of the UTF-8 sequence that `lead` starts; the text is known to be
// valid UTF-8.
std::size_t sequence_length(char lead) {
  auto byte = static_cast<unsigned char>(lead);
  if (byte < 0x80) return 1;
  if (byte < 0xE0) return 2;
  if (byte < 0xF0) return 3;
  return 4;
}

// Length of the character that begins `text` when it is white space (ASCII
// or Unicode), otherwise 0.
std::size_t white_space_length(std::string_view text) {
  std::size_t length = std::min(sequence_length(text.front()), text.size());
  return trim(text.substr(0, length)).empty() ? length : 0;
}

// Takes the next word off the front of `rest`; empty when none is left.
std::string_view take_word(std::string_view& rest) {
  while (!rest.empty()) {
    std::size_t space = white_space_length(rest);
    if (space == 0) break;
    rest.remove_prefix(space);
  }
  std::size_t end = 0;
  while (end < rest.size() && white_space_length(rest.substr(end)) == 0) {
    end += sequence_length(rest[end]);
  }
  std::string_view word = rest.substr(0, end);
  rest.remove_prefix(word.size());
  return word;
}

// The trimmed value of `line` when its name is `name` (given in lower case
// with its colon), otherwise nothing.
std::optional<std::string> header_value(std::string_view line, std::string_view name) {
  if (!starts_with_ascii_case_insensitive(line, name)) return std::nullopt;
  return std::string(trim(line.substr(name.size())));
}

}  // namespace

MediaRequest parse_media_request(std::string_view bytes) {
  const std::string text = utf8_lossy(bytes);
  std::string_view rest = text;
  MediaRequest request;
  request.method = "GET";
  request.target = "/";
  bool first_line = true;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    if (first_line) {
      first_line = false;
      if (std::string_view method = take_word(line); !method.empty()) request.method = method;
      if (std::string_view target = take_word(line); !target.empty()) request.target = target;
    } else if (auto range = header_value(line, "range:")) {
      request.range = std::move(range);
    } else if (auto host = header_value(line, "host:")) {
      request.hosts.push_back(std::move(*host));
    } else if (auto origin = header_value(line, "origin:")) {
      request.origin = std::move(origin);
    }
  }
  return request;
}

std::optional<std::string_view> media_id_from_target(std::string_view target) {
  constexpr std::string_view kPrefix = "/video/";
  if (!target.starts_with(kPrefix)) return std::nullopt;
  target.remove_prefix(kPrefix.size());
  return target.substr(0, target.find('?'));
}

}  // namespace vidora
