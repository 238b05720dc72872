/*
 * Finds an element's start tag and an attribute's value by plain substring search, returning views
 * into the input. xml_find_element skips matches whose name runs on into a longer one and keeps
 * searching after them.
 */
#include "slow/xml_search.h"

#include <string>

#include "core/text.h"

namespace vidora {
namespace {

bool starts_with_white_space(std::string_view text) {
  // trim drops leading white space first, so the view moves exactly when
  // the text begins with some.
  return trim(text).data() != text.data();
}

}  // namespace

std::optional<std::string_view> xml_find_element(std::string_view xml, std::string_view name) {
  const std::string opening = "<" + std::string(name);
  std::size_t from = 0;
  while (true) {
    std::size_t at = xml.find(opening, from);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t after = at + opening.size();
    // A name at the very end of the text has no following character to check, so nothing is found.
    if (after == xml.size()) return std::nullopt;
    std::string_view rest = xml.substr(after);
    if (rest.front() == '/' || rest.front() == '>' || starts_with_white_space(rest)) {
      // Searching from the match, the first > ends the tag, even one inside a quoted value.
      std::size_t close = xml.find('>', at);
      if (close == std::string_view::npos) return std::nullopt;
      return xml.substr(at, close - at);
    }
    // Resumes after this match, so a longer name such as VideoFrameRate does not end the search.
    from = after;
  }
}

std::optional<std::string_view> xml_attr_value(std::string_view tag, std::string_view name) {
  // The leading space demands a plain space before the name, so xcaptureFps never matches
  // captureFps.
  const std::string opening = " " + std::string(name) + "=\"";
  std::size_t at = tag.find(opening);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t begin = at + opening.size();
  std::size_t end = tag.find('"', begin);
  if (end == std::string_view::npos) return std::nullopt;
  return tag.substr(begin, end - begin);
}

}  // namespace vidora
