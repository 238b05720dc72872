// The user's sentence for a failed update check or installation.
//
// The updater's texts are sorted by the words they contain (in any letter
// case): a failed connection, a failed signature check, a path the installer
// cannot replace, or anything else, which is shown with the text itself.
//
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vidora::update {

[[nodiscard]] std::string update_error_message(std::string_view error_text);

}  // namespace vidora::update
