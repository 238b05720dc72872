// Media types of the files the media server sends.
//
// Pure function; safe from any thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace vidora {

/// The media type for the path's extension, matched without regard to the
/// case of ASCII letters: mp4 and m4v "video/mp4", mov "video/quicktime",
/// mkv "video/x-matroska", webm "video/webm"; anything else, no extension or
/// one that is not valid text "application/octet-stream".
[[nodiscard]] std::string_view mime_for_extension(const std::filesystem::path& path);

}  // namespace vidora
