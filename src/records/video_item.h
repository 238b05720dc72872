// The record of one scanned video, and its JSON forms.
//
// Written by the scan, kept in AppState, shown by the page and sent back
// inside an export request. Records are plain values passed by copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_reader.h"
#include "core/json_writer.h"
#include "records/record_reader.h"

namespace vidora {

/// Whether a video may receive slow motion. The numbers are the variants'
/// positions; there is deliberately no invalid value, because a record read
/// without the field defaults to kLowFps.
enum class SlowStatus : std::uint8_t { kEligible = 0, kAlreadySlow = 1, kLowFps = 2 };

/// `VideoItem::video_stream` of a file whose pictures are all covers.
inline constexpr std::int64_t kNoVideoStream = -1;

struct VideoItem {
  std::string id;
  std::string path;
  std::string file_name;
  std::uint64_t size_bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t out_width = 0;
  std::uint32_t out_height = 0;
  double duration_sec = 0.0;
  double fps = 0.0;
  bool has_audio = false;
  bool is_hdr = false;
  std::string stream_url;
  bool already_slow = false;
  std::string slow_note;
  std::string slow_source;
  SlowStatus slow_status = SlowStatus::kLowFps;
  std::uint32_t slow_out_fps = 0;
  /// The decoded picture's size (after rotation) where it differs from the
  /// displayed width x height, which happens for pixels that are not square;
  /// absent, each is the displayed one.
  std::optional<std::uint32_t> coded_width = std::nullopt;
  std::optional<std::uint32_t> coded_height = std::nullopt;
  /// Each frame holds two fields taken apart in time, so the export and the
  /// preview copy deinterlace it first.
  bool interlaced = false;
  /// Where the file holds a cover picture or more than one video stream: the
  /// index among the file's streams of the one this record describes, which
  /// the export and the preview copy then encode; kNoVideoStream when all of
  /// the file's pictures are covers. Absent, the file's one video stream.
  std::optional<std::int64_t> video_stream = std::nullopt;

  bool operator==(const VideoItem&) const = default;
};

/// "eligible", "alreadySlow" or "lowFps".
[[nodiscard]] std::string_view slow_status_text(SlowStatus status);
[[nodiscard]] Expected<SlowStatus> slow_status_from_str(std::string_view text);
/// A string naming the variant, or an object with that one key and null.
[[nodiscard]] Expected<SlowStatus> deserialize_slow_status(const json_read::Json& value);

/// The 18 keys in declaration order, then "codedWidth" and "codedHeight"
/// when they are set, "interlaced" when it is true and "videoStream" when it
/// is set; nothing between tokens.
void serialize_video_item(const VideoItem& item, JsonWriter& writer);
void serialize_video_items(const std::vector<VideoItem>& items, JsonWriter& writer);

[[nodiscard]] Expected<VideoItem> deserialize_video_item_map(const json_read::Json& object);
[[nodiscard]] Expected<VideoItem> deserialize_video_item_seq(const json_read::Json& array);
/// A JSON array whose elements are each in the object or the array form.
[[nodiscard]] Expected<std::vector<VideoItem>> deserialize_video_items(
    const json_read::Json& value);

}  // namespace vidora
