/*
 * Defines how a VideoItem travels as JSON: one field table drives reading of both the object and
 * the array form through the shared record reader, and serialize_video_item writes the object form
 * back with the same keys. The first 18 table entries are positional; the last four are
 * object-only and are written only when set, so an ordinary record keeps its original shape.
 * SlowStatus is spelt through one name table in both directions, and videoStream takes either a
 * stream index or kNoVideoStream.
 */
#include "records/video_item.h"

#include <array>
#include <utility>

namespace vidora {
namespace {

using json_read::Json;

// One table serves both writing and reading the status, so the spellings cannot drift apart.
constexpr std::array<std::pair<std::string_view, SlowStatus>, 3> kSlowStatusNames = {{
    {"eligible", SlowStatus::kEligible},
    {"alreadySlow", SlowStatus::kAlreadySlow},
    {"lowFps", SlowStatus::kLowFps},
}};

// A stream's index, or kNoVideoStream.
Expected<std::int64_t> video_stream_index(const Json& value) {
  // kNoVideoStream is matched before json_read::u32 so it is accepted as it stands; every other
  // value must read as a u32.
  if (value.is_number_integer() && value.get<std::int64_t>() == kNoVideoStream) {
    return kNoVideoStream;
  }
  auto index = json_read::u32(value);
  if (!index) return std::unexpected(index.error());
  return *index;
}

// The keys after the first 18 came after the array form was settled at 18
// elements, and an ordinary record leaves them out, so only the object form
// names them.
constexpr std::array<RecordField<VideoItem>, 22> kFields = {{
    {"id", true, read_field<&VideoItem::id, json_read::string>},
    {"path", true, read_field<&VideoItem::path, json_read::string>},
    {"fileName", true, read_field<&VideoItem::file_name, json_read::string>},
    {"sizeBytes", true, read_field<&VideoItem::size_bytes, json_read::u64>},
    {"width", true, read_field<&VideoItem::width, json_read::u32>},
    {"height", true, read_field<&VideoItem::height, json_read::u32>},
    {"outWidth", true, read_field<&VideoItem::out_width, json_read::u32>},
    {"outHeight", true, read_field<&VideoItem::out_height, json_read::u32>},
    {"durationSec", true, read_field<&VideoItem::duration_sec, json_read::f64>},
    {"fps", true, read_field<&VideoItem::fps, json_read::f64>},
    {"hasAudio", true, read_field<&VideoItem::has_audio, json_read::boolean>},
    {"isHdr", true, read_field<&VideoItem::is_hdr, json_read::boolean>},
    {"streamUrl", true, read_field<&VideoItem::stream_url, json_read::string>},
    {"alreadySlow", false, read_field<&VideoItem::already_slow, json_read::boolean>},
    {"slowNote", false, read_field<&VideoItem::slow_note, json_read::string>},
    {"slowSource", false, read_field<&VideoItem::slow_source, json_read::string>},
    {"slowStatus", false, read_field<&VideoItem::slow_status, deserialize_slow_status>},
    {"slowOutFps", false, read_field<&VideoItem::slow_out_fps, json_read::u32>},
    {"codedWidth", false, read_field<&VideoItem::coded_width, json_read::u32>,
     FieldForms::kObjectOnly},
    {"codedHeight", false, read_field<&VideoItem::coded_height, json_read::u32>,
     FieldForms::kObjectOnly},
    {"interlaced", false, read_field<&VideoItem::interlaced, json_read::boolean>,
     FieldForms::kObjectOnly},
    {"videoStream", false, read_field<&VideoItem::video_stream, video_stream_index>,
     FieldForms::kObjectOnly},
}};

// With 18 positional fields, an array of 12 elements fails on streamUrl with "invalid length 12,
// expected struct VideoItem with 18 elements", 13 to 18 elements leave the rest at their defaults,
// and 19 fail as too many.
const RecordSpec<VideoItem> kSpec{"struct VideoItem", kFields};

}  // namespace

std::string_view slow_status_text(SlowStatus status) {
  return json_read::variant_text<SlowStatus>(kSlowStatusNames, status);
}

// Wraps the text as a JSON string so that plain text and record fields go through the same reader
// and error texts.
Expected<SlowStatus> slow_status_from_str(std::string_view text) {
  return deserialize_slow_status(Json(std::string(text)));
}

Expected<SlowStatus> deserialize_slow_status(const Json& value) {
  return json_read::variant<SlowStatus>(value, kSlowStatusNames);
}

void serialize_video_item(const VideoItem& item, JsonWriter& w) {
  w.begin_object();
  w.key("id").string(item.id);
  w.key("path").string(item.path);
  w.key("fileName").string(item.file_name);
  w.key("sizeBytes").u64(item.size_bytes);
  w.key("width").u64(item.width);
  w.key("height").u64(item.height);
  w.key("outWidth").u64(item.out_width);
  w.key("outHeight").u64(item.out_height);
  w.key("durationSec").f64(item.duration_sec);
  w.key("fps").f64(item.fps);
  w.key("hasAudio").boolean(item.has_audio);
  w.key("isHdr").boolean(item.is_hdr);
  w.key("streamUrl").string(item.stream_url);
  w.key("alreadySlow").boolean(item.already_slow);
  w.key("slowNote").string(item.slow_note);
  w.key("slowSource").string(item.slow_source);
  w.key("slowStatus").string(slow_status_text(item.slow_status));
  w.key("slowOutFps").u64(item.slow_out_fps);
  // Square pixels, nearly every camera's, keep the record as it always was.
  if (item.coded_width) w.key("codedWidth").u64(*item.coded_width);
  if (item.coded_height) w.key("codedHeight").u64(*item.coded_height);
  // Progressive footage with one picture stream, nearly every file, keeps it
  // so as well.
  if (item.interlaced) w.key("interlaced").boolean(true);
  // Written as i64, so kNoVideoStream is written back as video_stream_index reads it.
  if (item.video_stream) w.key("videoStream").i64(*item.video_stream);
  w.end_object();
}

void serialize_video_items(const std::vector<VideoItem>& items, JsonWriter& writer) {
  writer.begin_array();
  for (const VideoItem& item : items) serialize_video_item(item, writer);
  writer.end_array();
}

// Object form only; the array form, read by deserialize_video_item_seq, never carries the four
// object-only fields.
Expected<VideoItem> deserialize_video_item_map(const Json& object) {
  return read_record_object(object, kSpec);
}

Expected<VideoItem> deserialize_video_item_seq(const Json& array) {
  return read_record_array(array, kSpec);
}

// Each list element may be in either form.
Expected<std::vector<VideoItem>> deserialize_video_items(const Json& value) {
  return read_record_list(value, kSpec);
}

}  // namespace vidora
