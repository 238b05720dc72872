#include "media/path_components.h"

namespace vidora {
namespace {

struct ParsedPrefix {
  PathPrefix prefix;
  std::size_t length = 0;  // bytes of the path the prefix covers
};

bool is_separator(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text from `start` up to the next separator, and where it ends.
std::string_view next_part(std::string_view path, std::size_t start, bool verbatim,
                           std::size_t& end) {
  // end is set even when no character is read, so a separator or the end of the text at start
  // gives an empty part.
  end = start;
  while (end < path.size() && !is_separator(path[end], verbatim)) ++end;
  return path.substr(start, end - start);
}

std::optional<ParsedPrefix> parse_verbatim(std::string_view path) {
  // After "\\?\": "UNC\server\share", an exact drive "C:", or any text.
  constexpr std::size_t kStart = 4;
  // Only reached for paths that begin with the four bytes \\?\, so this offset is in range.
  std::string_view rest = path.substr(kStart);
  if (rest.starts_with("UNC\\")) {
    std::size_t end = 0;
    std::string_view server = next_part(path, kStart + 4, true, end);
    std::string_view share;
    // With no separator after the server, share stays empty and end equals the path's size; the
    // empty share is still stored as the second part.
    if (end < path.size()) share = next_part(path, end + 1, true, end);
    return ParsedPrefix{{PathPrefixKind::kVerbatimUnc, 0, {server, share}}, end};
  }
  if (rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':' &&
      (rest.size() == 2 || rest[2] == '\\')) {
    // The covered length stops before any backslash after the drive; the splitter meets that
    // backslash first and drops the empty component it leaves.
    return ParsedPrefix{{PathPrefixKind::kVerbatimDisk, upper(rest[0]), {}}, kStart + 2};
  }
  std::size_t end = 0;
  std::string_view text = next_part(path, kStart, true, end);
  return ParsedPrefix{{PathPrefixKind::kVerbatim, 0, {text}}, end};
}

std::optional<ParsedPrefix> parse_windows_prefix(std::string_view path) {
  if (path.starts_with("\\\\?\\")) return parse_verbatim(path);
  bool two_separators =
      path.size() >= 2 && is_separator(path[0], false) && is_separator(path[1], false);
  if (two_separators) {
    std::size_t end = 0;
    if (path.size() >= 4 && path[2] == '.' && is_separator(path[3], false)) {
      std::string_view device = next_part(path, 4, false, end);
      return ParsedPrefix{{PathPrefixKind::kDeviceNamespace, 0, {device}}, end};
    }
    std::string_view server = next_part(path, 2, false, end);
    // A server with no share, as in \\server, makes no prefix, and the whole path is then split as
    // plain components.
    if (server.empty() || end >= path.size()) return std::nullopt;
    std::string_view share = next_part(path, end + 1, false, end);
    if (share.empty()) return std::nullopt;
    return ParsedPrefix{{PathPrefixKind::kUnc, 0, {server, share}}, end};
  }
  if (path.size() >= 2 && is_drive_letter(path[0]) && path[1] == ':') {
    return ParsedPrefix{{PathPrefixKind::kDisk, upper(path[0]), {}}, 2};
  }
  return std::nullopt;
}

}  // namespace

SplitPath split_path(std::string_view path, PathStyle style) {
  SplitPath split;
  std::size_t start = 0;
  if (style == PathStyle::kWindows) {
    if (auto parsed = parse_windows_prefix(path)) {
      split.prefix = std::move(parsed->prefix);
      start = parsed->length;
    }
  }
  bool verbatim = split.prefix && split.prefix->verbatim();
  auto separator = [&](char c) {
    return style == PathStyle::kWindows ? is_separator(c, verbatim) : c == '/';
  };

  std::size_t begin = start;
  // The bound includes size so that the text after the last separator is handled once the end is
  // reached.
  for (std::size_t i = start; i <= path.size(); ++i) {
    if (i < path.size() && !separator(path[i])) continue;
    std::string_view component = path.substr(begin, i - begin);
    // begin equals start only for the first component after the prefix: "C:." keeps its ".", while
    // in "C:\." the empty part before the separator moves begin past start and the "." is dropped.
    bool follows_separator = begin > start;
    bool dropped = component.empty() || (!verbatim && follows_separator && component == ".");
    if (!dropped) split.components.push_back(component);
    begin = i + 1;
  }
  return split;
}

}  // namespace vidora
