// The request that starts a batch export, and its JSON forms.
//
// The page sends the request as the argument "req" of the start command; it
// is read here with the shared record reader, in either the object or the
// array form, and taken as sent: folder, preset id and video records are not
// examined. The batch owns its copy.
//
// All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_reader.h"
#include "records/record_reader.h"
#include "records/video_item.h"

namespace vidora {

/// The file-size choice: picks the encoder's quality and bit-rate values.
/// The numbers are fixed by the page's protocol; medium is the default.
enum class FileSizeMode : std::uint8_t { kLight = 0, kMedium = 1, kHigh = 2 };

/// The sharpening choice; the export turns it into an amount.
enum class SharpnessMode : std::uint8_t { kOff = 0, kSoft = 1, kPrecise = 2, kStrong = 3 };

struct ExportRequest {
  std::string dest_dir;
  std::string preset_id;
  /// Any number the page sent; the export clamps it to [0, 1].
  float intensity = 0;
  SharpnessMode sharpness = SharpnessMode::kOff;
  FileSizeMode size_mode = FileSizeMode::kMedium;
  bool slow_all = false;
  std::vector<VideoItem> videos;

  bool operator==(const ExportRequest&) const = default;
};

/// "light", "medium" or "high".
[[nodiscard]] std::string_view file_size_mode_text(FileSizeMode mode);
[[nodiscard]] Expected<FileSizeMode> file_size_mode_from_str(std::string_view text);
/// A string naming the variant, or an object with that one key and null.
[[nodiscard]] Expected<FileSizeMode> deserialize_file_size_mode(const json_read::Json& value);

/// "off", "soft", "precise" or "strong".
[[nodiscard]] std::string_view sharpness_mode_text(SharpnessMode mode);
[[nodiscard]] Expected<SharpnessMode> sharpness_mode_from_str(std::string_view text);
[[nodiscard]] Expected<SharpnessMode> deserialize_sharpness_mode(const json_read::Json& value);

/// How error texts name the record: "struct ExportRequest".
[[nodiscard]] std::string_view export_request_expecting();

/// The position of the field that `key` names exactly, or nothing.
[[nodiscard]] std::optional<std::size_t> export_request_field_id(std::string_view key);

[[nodiscard]] Expected<ExportRequest> export_request_from_object(const json_read::Json& object);
[[nodiscard]] Expected<ExportRequest> export_request_from_array(const json_read::Json& array);

/// Reads the value of the call's "req" argument: an object or an array;
/// anything else fails with "invalid type: ..., expected struct ExportRequest".
[[nodiscard]] Expected<ExportRequest> parse_export_request(const json_read::Json& req);

}  // namespace vidora
