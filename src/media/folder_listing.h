// The video files directly inside one folder, sorted by name.
//
// Pure apart from reading the file system; thread-safe. Paths are values
// owned by the caller.
#pragma once

#include <filesystem>
#include <vector>

#include "core/error.h"

namespace vidora {

/// True for an existing regular file (links followed) whose name does not
/// begin with "." and whose extension, A to Z folded, is one of mp4, mov,
/// m4v, mkv, avi, mts, webm, m2ts.
[[nodiscard]] bool is_video_file(const std::filesystem::path& path);

/// Orders paths by file name, A to Z folded to a to z and every other byte
/// compared as it is (unsigned, byte by byte, a prefix first). A name that
/// is missing or not valid text sorts as the empty text.
[[nodiscard]] bool compare_by_file_name(const std::filesystem::path& a,
                                        const std::filesystem::path& b);

/// The video files in `folder` (one level; entries that cannot be read are
/// skipped), stably sorted with `compare_by_file_name`. Fails with
/// "Não foi possível abrir a pasta: " and the system's text when the folder
/// cannot be listed.
[[nodiscard]] Expected<std::vector<std::filesystem::path>> list_folder_sorted(
    const std::filesystem::path& folder);

}  // namespace vidora
