// Where to find ffmpeg and ffprobe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vidora {

/// The program to start for the tool `name` ("ffmpeg" or "ffprobe"): a copy
/// installed with the application (next to the executable, in its "ffmpeg",
/// "resources/ffmpeg" or "resources" sub-folder, or in the parent's
/// "Resources/ffmpeg" or "Resources"), else /opt/homebrew/bin, /usr/local/bin
/// or /usr/bin, else the bare file name for the system's PATH search.
/// Never fails and caches nothing. Thread-safe.
[[nodiscard]] std::string find_tool(std::string_view name);

/// `find_tool` for an executable at `executable` (nothing when its path is
/// unknown); the seam for tests.
[[nodiscard]] std::string find_tool_for_executable(
    std::string_view name, const std::optional<std::filesystem::path>& executable);

}  // namespace vidora
