#include "media/probe_report.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/decimal_text.h"
#include "core/json_member.h"
#include "media/frame_rate.h"
#include "media/pixel_aspect.h"

namespace vidora {
namespace {

using nlohmann::json;

const std::string* text_member(const json& value, std::string_view key) {
  const json* member = json_member(value, key);
  return member != nullptr && member->is_string() ? &member->get_ref<const std::string&>()
                                                  : nullptr;
}

// A non-negative JSON integer, keeping its low 32 bits, or `fallback`.
std::uint32_t size_member(const json& stream, std::string_view key, std::uint32_t fallback) {
  const json* member = json_member(stream, key);
  if (member == nullptr) return fallback;
  if (member->is_number_unsigned()) return static_cast<std::uint32_t>(member->get<std::uint64_t>());
  if (member->is_number_integer() && member->get<std::int64_t>() >= 0) {
    return static_cast<std::uint32_t>(member->get<std::int64_t>());
  }
  return fallback;
}

std::optional<double> usable_rate(const json& stream, std::string_view key) {
  const std::string* text = text_member(stream, key);
  if (text == nullptr) return std::nullopt;
  std::optional<double> rate = parse_frame_rate(*text);
  if (!rate || !std::isfinite(*rate) || !(*rate > 0.0)) return std::nullopt;
  return rate;
}

// A JSON integer within the signed 64-bit range.
std::optional<std::int64_t> signed_integer(const json& value) {
  if (value.is_number_unsigned()) {
    auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(unsigned_value);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// The rotation carries over from one video stream to the next; a stream's
// own "rotate" tag replaces it, and only a rotation of 0 lets the stream's
// display-matrix data decide, the last integer there winning.
std::int64_t stream_rotation(const json& stream, std::int64_t rotation) {
  const json* tags = json_member(stream, "tags");
  const std::string* rotate = tags != nullptr ? text_member(*tags, "rotate") : nullptr;
  if (rotate != nullptr) rotation = read_rotate_tag(*rotate);
  if (rotation != 0) return rotation;
  const json* side_data = json_member(stream, "side_data_list");
  if (side_data == nullptr || !side_data->is_array()) return rotation;
  rotation = 0;
  for (const json& element : *side_data) {
    const json* value = json_member(element, "rotation");
    if (value == nullptr) continue;
    if (std::optional<std::int64_t> degrees = signed_integer(*value)) rotation = *degrees;
  }
  return rotation;
}

// The export and the page work with the picture as it is seen, so a
// picture of non-square pixels takes the width its pixels give it; the
// decoded width is kept beside it for the scaling that gets there.
void read_picture_size(const json& stream, ProbeReport& report) {
  const std::uint32_t coded_width = size_member(stream, "width", 1920);
  report.height = size_member(stream, "height", 1080);
  const std::string* aspect = text_member(stream, "sample_aspect_ratio");
  report.width = aspect != nullptr ? displayed_width(coded_width, *aspect) : coded_width;
  report.coded_width.reset();
  report.coded_height.reset();
  if (report.width != coded_width) {
    report.coded_width = coded_width;
    report.coded_height = report.height;
  }
}

// DV records the pictures of standard definition (480 and 576 lines) and of
// DVCPRO HD's 1080-line mode as two fields, and ffprobe cannot tell: it
// gives their order as "unknown", or none at all. DVCPRO HD's 720 lines are
// progressive.
bool dv_fields(const json& stream) {
  const std::string* codec = text_member(stream, "codec_name");
  if (codec == nullptr || *codec != "dvvideo") return false;
  const std::uint32_t lines = size_member(stream, "height", 0);
  return lines == 480 || lines == 576 || lines == 1080;
}

// Fields recorded one after the other, as ffprobe reports them or as DV
// holds them where ffprobe reports nothing; "progressive" never.
bool has_fields(const json& stream) {
  const std::string* order = text_member(stream, "field_order");
  if (order == nullptr || *order == "unknown") return dv_fields(stream);
  return *order == "tt" || *order == "bb" || *order == "tb" || *order == "bt";
}

// A cover (album art, a thumbnail an app attached) is one still picture
// stored as a video stream; its size and its nominal rate say nothing about
// the footage.
bool is_cover(const json& stream) {
  const json* disposition = json_member(stream, "disposition");
  const json* attached =
      disposition != nullptr ? json_member(*disposition, "attached_pic") : nullptr;
  return attached != nullptr && attached->is_number_integer() && attached->get<std::int64_t>() == 1;
}

void read_video_stream(const json& stream, ProbeReport& report) {
  read_picture_size(stream, report);
  report.interlaced = has_fields(stream);
  std::optional<double> rate = usable_rate(stream, "avg_frame_rate");
  if (!rate) rate = usable_rate(stream, "r_frame_rate");
  report.fps = rate.value_or(30.0);
  if (const std::string* transfer = text_member(stream, "color_transfer")) {
    if (*transfer == "smpte2084" || *transfer == "arib-std-b67") report.is_hdr = true;
  }
  report.rotation = stream_rotation(stream, report.rotation);
}

// ffprobe numbers the streams in its list's order; its own number is the
// one ffmpeg's stream specifiers use.
std::int64_t stream_index(const json& stream, std::size_t position) {
  const json* index = json_member(stream, "index");
  if (index != nullptr) {
    std::optional<std::int64_t> value = signed_integer(*index);
    if (value && *value >= 0 && *value <= std::numeric_limits<std::uint32_t>::max()) return *value;
  }
  return static_cast<std::int64_t>(position);
}

double read_duration(const json& document) {
  const json* format = json_member(document, "format");
  const std::string* text = format != nullptr ? text_member(*format, "duration") : nullptr;
  if (text == nullptr) return 0.0;
  std::optional<double> seconds = parse_decimal(*text);
  // A non-finite duration would be written as null and make the record
  // unreadable when the page sends it back with an export request.
  if (!seconds || !std::isfinite(*seconds)) return 0.0;
  return *seconds;
}

}  // namespace

json parse_probe_output(std::string_view output) {
  json document = json::parse(output, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return json();
  return document;
}

std::int64_t read_rotate_tag(std::string_view text) {
  return parse_decimal_integer(text).value_or(0);
}

ProbeReport read_probe_report(const json& document) {
  ProbeReport report;
  const json* streams = json_member(document, "streams");
  std::size_t pictures = 0;
  std::optional<std::int64_t> read_index;
  bool cover_seen = false;
  if (streams != nullptr && streams->is_array()) {
    for (std::size_t position = 0; position < streams->size(); ++position) {
      const json& stream = (*streams)[position];
      const std::string* type = text_member(stream, "codec_type");
      if (type == nullptr) continue;
      if (*type == "audio") report.has_audio = true;
      if (*type != "video") continue;
      ++pictures;
      if (is_cover(stream)) {
        cover_seen = true;
        continue;
      }
      read_video_stream(stream, report);
      read_index = stream_index(stream, position);
    }
  }
  // One picture stream and no cover: ffmpeg can only take that one, and the
  // record stays as it always was.
  if (cover_seen || pictures > 1) report.video_stream = read_index.value_or(kNoVideoStream);
  if (report.rotation == 90 || report.rotation == -90 || report.rotation == 270 ||
      report.rotation == -270) {
    std::swap(report.width, report.height);
    std::swap(report.coded_width, report.coded_height);
  }
  report.duration_sec = read_duration(document);
  return report;
}

}  // namespace vidora
