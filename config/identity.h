// Who the program is: the identity compiled into it.
//
// Fixed when the program is built; nothing reads it from a file or the
// environment. Every function returns a view of static text and may be
// called from any thread.
#pragma once

#include <span>
#include <string_view>

namespace vidora::config {

/// "Vidora": also the window's title and the name in the package information.
[[nodiscard]] std::string_view product_name();
/// The semantic version of this build.
[[nodiscard]] std::string_view version();
/// The reverse-domain identifier of the application.
[[nodiscard]] std::string_view identifier();
[[nodiscard]] std::string_view description();
[[nodiscard]] std::string_view package_name();

/// The web addresses the program may open in the user's browser: each
/// prefix is the scheme "https://", a host of the maker's and the slash that
/// follows it.
[[nodiscard]] std::span<const std::string_view> allowed_site_prefixes();

}  // namespace vidora::config
