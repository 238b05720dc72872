/*
 * Splits a URL into scheme, authority, path and query as views into the caller's text, with the
 * fragment cut off first. To resolve a reference, the reference's own parts are used from the
 * first part it has; the earlier parts come from the base. A relative path is joined to the base's
 * folder, and "." and ".." segments are removed before the parts are joined back into one string.
 */
#include "update/url_reference.h"

#include "core/text.h"

namespace vidora::update {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The five parts of a URL; an absent part differs from an empty one ("?"
// alone is an empty query).
struct UrlParts {
  // Each part is a view into the text given to split, so that text must outlive the parts.
  std::optional<std::string_view> scheme;
  std::optional<std::string_view> authority;
  std::string_view path;
  std::optional<std::string_view> query;
};

// A scheme is a letter followed by letters, digits, "+", "-" or ".", up to the first colon.
// "a/b:c" fails on "/", "1http:" on its first digit, and ":x" because its colon is at 0.
std::optional<std::string_view> scheme_part(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(url[0])) {
    return std::nullopt;
  }
  for (char c : url.substr(1, colon - 1)) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  return url.substr(0, colon);
}

UrlParts split(std::string_view url) {
  // Cutting at "#" first keeps a "?" or "/" inside a fragment from being read as query or path.
  url = url.substr(0, url.find('#'));
  UrlParts parts;
  parts.scheme = scheme_part(url);
  if (parts.scheme) url.remove_prefix(parts.scheme->size() + 1);
  if (url.starts_with("//")) {
    url.remove_prefix(2);
    const std::size_t end = url.find_first_of("/?");
    parts.authority = url.substr(0, end);
    url.remove_prefix(parts.authority->size());
  }
  const std::size_t question = url.find('?');
  parts.path = url.substr(0, question);
  if (question != std::string_view::npos) parts.query = url.substr(question + 1);
  return parts;
}

// Takes away "." and ".." segments, the way a browser does before it asks.
std::string remove_dot_segments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.remove_prefix(3);
    } else if (input.starts_with("./")) {
      input.remove_prefix(2);
    } else if (input.starts_with("/./")) {
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input.size() == 3 ? std::string_view("/") : input.substr(3);
      const std::size_t last = output.rfind('/');
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // Moves one segment with its leading slash to the output. The search starts past that slash,
      // so "/g" moves whole.
      const std::size_t next = input.find('/', input.starts_with('/') ? 1 : 0);
      output += input.substr(0, next);
      input.remove_prefix(next == std::string_view::npos ? input.size() : next);
    }
  }
  return output;
}

// A relative path joined to the folder of the base's path.
std::string merge(const UrlParts& base, std::string_view reference_path) {
  // A base with an authority and an empty path acts as "/": "latest.json" becomes "/latest.json".
  if (base.authority && base.path.empty()) return "/" + std::string(reference_path);
  const std::size_t slash = base.path.rfind('/');
  if (slash == std::string_view::npos) return std::string(reference_path);
  return std::string(base.path.substr(0, slash + 1)) + std::string(reference_path);
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  const std::optional<std::string_view> scheme = scheme_part(url);
  if (!scheme) return std::nullopt;
  return ascii_lower(*scheme);
}

std::string resolve_url_reference(std::string_view base_url, std::string_view reference) {
  const UrlParts base = split(base_url);
  const UrlParts relative = split(reference);
  UrlParts target;
  std::string path;
  if (relative.scheme) {
    target = relative;
    path = remove_dot_segments(relative.path);
  } else {
    target.scheme = base.scheme;
    if (relative.authority) {
      target.authority = relative.authority;
      path = remove_dot_segments(relative.path);
      target.query = relative.query;
    } else {
      target.authority = base.authority;
      if (relative.path.empty()) {
        path = std::string(base.path);
        target.query = relative.query ? relative.query : base.query;
      } else {
        // A path starting with "/" replaces the base path; any other is joined to the base folder:
        // "g" against "/b/c/d;p" gives "/b/c/g".
        path = remove_dot_segments(relative.path.starts_with('/') ? std::string(relative.path)
                                                                  : merge(base, relative.path));
        target.query = relative.query;
      }
    }
  }

  std::string resolved;
  if (target.scheme) resolved += std::string(*target.scheme) + ":";
  if (target.authority) resolved += "//" + std::string(*target.authority);
  resolved += path;
  // A present but empty query still writes a trailing "?".
  if (target.query) resolved += "?" + std::string(*target.query);
  return resolved;
}

}  // namespace vidora::update
