// Strict Base64 decoding (the standard alphabet), as signatures and keys
// are carried.
//
// Pure and thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidora::update {

/// The bytes of `text`, which is Base64 of the standard alphabet either with
/// its full "=" padding or with none at all. Nothing when any character is
/// out of place: a character outside the alphabet (line breaks and spaces
/// included), padding of the wrong length or anything after it, a last
/// group of a single character, or left-over bits that are not zero (so
/// that every byte string has exactly one accepted text of each form).
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text);

}  // namespace vidora::update
