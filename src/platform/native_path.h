// How the running system spells paths.
//
// The core keeps paths as std::filesystem::path; where it needs their bytes
// (to hash them, or to hand them to a child process as an argument) it asks
// here, so that the one platform difference stays in one place.
//
// All functions are pure and thread-safe.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace vidora
