// The mark that a slow-motion export leaves in its file's metadata.
//
// Pure and thread-safe; the document is borrowed for the call.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace vidora {

/// The container comment that every slow-motion export writes.
inline constexpr std::string_view kSlowMotionMark = "Vidora slow-motion 50%";

/// True when a text tag of ffprobe's report carries the mark, in any letter
/// case and anywhere inside the value. Searched: "format" -> "tags", then the
/// "tags" of every stream whose "codec_type" is "video", every member whose
/// value is a string, whatever its key. Other streams are not searched.
[[nodiscard]] bool has_slow_mark(const nlohmann::json& document);

}  // namespace vidora
