// Full Unicode lower-casing of UTF-8 text, by the system's Unicode library
// (ICU on Linux).
//
// Pure and thread-safe; the result is a new string owned by the caller.
#pragma once

#include <string>
#include <string_view>

namespace vidora {

/// `text` with every character mapped to its full lower-case form, without
/// regard to language (so U+0130 becomes "i" and a combining dot, and a
/// capital sigma at the end of a word becomes the final small sigma).
/// `text` should be valid UTF-8; ill-formed bytes are passed through.
[[nodiscard]] std::string unicode_lower(std::string_view text);

}  // namespace vidora
