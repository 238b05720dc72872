// How the running system spells paths.
//
// The core keeps paths as std::filesystem::path and text as UTF-8. A path
// becomes text, or text a path, only here: where it needs a path's bytes (to
// hash it, or to hand it to a child process as an argument) and where text
// from the page names a file. Never through the narrow code page
// (path.string(), path(std::string)), which on Windows loses every character
// outside it, such as those of "C:\Users\João\Vídeos".
//
// All functions are pure and thread-safe.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vidora {

/// The path grammar of a system: POSIX paths have only "/" as separator and
/// no prefixes; Windows paths have "/" and "\" as separators and may begin
/// with a drive, UNC, device or verbatim prefix.
enum class PathStyle { kInvalid, kPosix, kWindows };

/// The grammar of the paths of the system this program runs on.
[[nodiscard]] PathStyle native_path_style();

/// The path's bytes: on POSIX the native bytes unchanged (which need not be
/// UTF-8); on Windows the UTF-8 form of the native UTF-16 text, an unpaired
/// surrogate kept as its own three-byte sequence so that no two paths share
/// one form.
[[nodiscard]] std::string native_path_bytes(const std::filesystem::path& path);

/// The path that UTF-8 `text` names: on POSIX its bytes unchanged, on
/// Windows its UTF-16 form.
[[nodiscard]] inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace vidora
