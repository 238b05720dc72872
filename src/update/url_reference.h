// The parts of URL syntax that following a redirect needs: the scheme of an
// address and the resolution of a Location value (often relative) against
// the address that was asked.
//
// Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidora::update {

/// The scheme `url` starts with, in lower case ("http"); nothing when the
/// text has none (a relative reference, or text that is no URL).
[[nodiscard]] std::optional<std::string> url_scheme(std::string_view url);

/// The absolute address that `reference` names when found in a resource at
/// `base` (an absolute address), with "." and ".." segments removed and
/// without a fragment, which is never sent.
[[nodiscard]] std::string resolve_url_reference(std::string_view base, std::string_view reference);

}  // namespace vidora::update
