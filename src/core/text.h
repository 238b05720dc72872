// Small text helpers shared by the core. All functions are pure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vidora {

/// True when `bytes` is well-formed UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

/// `bytes` as UTF-8, each invalid sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

/// A path as text; bytes without a text form become U+FFFD.
[[nodiscard]] std::string path_to_text_lossy(const std::filesystem::path& path);

/// A path as text, or nothing when it is not valid text.
[[nodiscard]] std::optional<std::string> path_to_text(const std::filesystem::path& path);

/// The path's last component as text, or nothing when it has none or it is
/// not valid text.
[[nodiscard]] std::optional<std::string> file_name_text(const std::filesystem::path& path);

/// The letters A to Z turned into a to z; every other byte unchanged.
[[nodiscard]] std::string ascii_lower(std::string_view text);

/// `text` without white space at either end (ASCII and Unicode white space).
[[nodiscard]] std::string_view trim(std::string_view text);

[[nodiscard]] bool starts_with_ascii_case_insensitive(std::string_view text,
                                                      std::string_view prefix);

}  // namespace vidora
