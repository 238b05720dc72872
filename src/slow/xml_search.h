// Plain text searches in XML, without an XML parser.
//
// Comments, character data sections and quoting are not treated specially,
// and character references are not decoded: the camera sidecars that these
// searches serve are small machine-written files, and a parser would bring
// entity expansion with it. Pure and thread-safe; results are views into the
// borrowed text.
#pragma once

#include <optional>
#include <string_view>

namespace vidora {

/// The start tag of the first element named `name`, from its "<" up to, not
/// including, the next ">". "<name" counts only when white space, "/" or ">"
/// follows it, so "VideoFrameRate" is no "VideoFrame".
[[nodiscard]] std::optional<std::string_view> xml_find_element(std::string_view xml,
                                                               std::string_view name);

/// The value of the attribute `name` in a start tag: the text after the first
/// ` name="` up to the next quotation mark. A name after a tab or line break,
/// spaces around "=", and single quotes are not found.
[[nodiscard]] std::optional<std::string_view> xml_attr_value(std::string_view tag,
                                                             std::string_view name);

}  // namespace vidora
