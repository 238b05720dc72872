/*
 * Maps a path's extension to the media type the media server sends, by a case-insensitive lookup
 * in a fixed five-entry table; every miss returns "application/octet-stream".
 */
#include "stream/mime_type.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "core/text.h"

namespace vidora {

std::string_view mime_for_extension(const std::filesystem::path& path) {
  static constexpr std::string_view kUnknown = "application/octet-stream";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kTypes = {{
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"mov", "video/quicktime"},
      {"mkv", "video/x-matroska"},
      {"webm", "video/webm"},
  }};
  std::filesystem::path extension = path.extension();
  // std::filesystem gives a name like ".mp4" no extension, because its leading dot starts the
  // name, so it lands here.
  if (extension.empty()) return kUnknown;
  std::optional<std::string> text = path_to_text(extension);
  if (!text) return kUnknown;
  // extension() keeps the leading dot.
  std::string lower = ascii_lower(std::string_view(*text).substr(1));
  // The match is exact, so "mp4 " or "mpeg4" finds nothing.
  for (const auto& [name, type] : kTypes) {
    if (lower == name) return type;
  }
  return kUnknown;
}

}  // namespace vidora
