/*
 * Reads an ExportRequest from JSON through one RecordSpec that pairs each field name with its
 * reader, so the object form, the array form and the error texts all come from the kFields table.
 * The two enums each get one name table that serves both directions: json_read::variant turns text
 * into a variant, and variant_text turns a variant into text. The *_from_str helpers wrap the text
 * in a JSON string and pass it to the same readers, so they fail with the same messages.
 */
#include "export/export_request.h"

#include <array>
#include <utility>

namespace vidora {
namespace {

using json_read::Json;

// Each name appears once, and the table serves both reading and naming, so renaming an entry
// changes the accepted input and the produced text together.
constexpr std::array<std::pair<std::string_view, FileSizeMode>, 3> kFileSizeModeNames = {{
    {"light", FileSizeMode::kLight},
    {"medium", FileSizeMode::kMedium},
    {"high", FileSizeMode::kHigh},
}};

constexpr std::array<std::pair<std::string_view, SharpnessMode>, 4> kSharpnessModeNames = {{
    {"off", SharpnessMode::kOff},
    {"soft", SharpnessMode::kSoft},
    {"precise", SharpnessMode::kPrecise},
    {"strong", SharpnessMode::kStrong},
}};

// Declaration order is also the order of the array form. sizeMode and
// slowAll may be left out; the others are required.
constexpr std::array<RecordField<ExportRequest>, 7> kFields = {{
    {"destDir", true, read_field<&ExportRequest::dest_dir, json_read::string>},
    {"presetId", true, read_field<&ExportRequest::preset_id, json_read::string>},
    {"intensity", true, read_field<&ExportRequest::intensity, json_read::f32>},
    {"sharpness", true, read_field<&ExportRequest::sharpness, deserialize_sharpness_mode>},
    {"sizeMode", false, read_field<&ExportRequest::size_mode, deserialize_file_size_mode>},
    {"slowAll", false, read_field<&ExportRequest::slow_all, json_read::boolean>},
    {"videos", true, read_field<&ExportRequest::videos, deserialize_video_items>},
}};

// The label is the text that error messages put after "expected", as in "invalid type: null,
// expected struct ExportRequest".
const RecordSpec<ExportRequest> kSpec{"struct ExportRequest", kFields};

}  // namespace

std::string_view file_size_mode_text(FileSizeMode mode) {
  return json_read::variant_text<FileSizeMode>(kFileSizeModeNames, mode);
}

Expected<FileSizeMode> file_size_mode_from_str(std::string_view text) {
  return deserialize_file_size_mode(Json(std::string(text)));
}

Expected<FileSizeMode> deserialize_file_size_mode(const Json& value) {
  return json_read::variant<FileSizeMode>(value, kFileSizeModeNames);
}

std::string_view sharpness_mode_text(SharpnessMode mode) {
  return json_read::variant_text<SharpnessMode>(kSharpnessModeNames, mode);
}

Expected<SharpnessMode> sharpness_mode_from_str(std::string_view text) {
  return deserialize_sharpness_mode(Json(std::string(text)));
}

Expected<SharpnessMode> deserialize_sharpness_mode(const Json& value) {
  return json_read::variant<SharpnessMode>(value, kSharpnessModeNames);
}

std::string_view export_request_expecting() { return kSpec.expecting; }

// Matching is exact and case-sensitive, so "Videos" and "dest_dir" give nothing; the result is the
// position in kFields, which is also the element index in the array form.
std::optional<std::size_t> export_request_field_id(std::string_view key) {
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    if (kFields[i].name == key) return i;
  }
  return std::nullopt;
}

Expected<ExportRequest> export_request_from_object(const Json& object) {
  return read_record_object(object, kSpec);
}

Expected<ExportRequest> export_request_from_array(const Json& array) {
  return read_record_array(array, kSpec);
}

// Picks the object or array reader by the JSON type; the tests show every other type failing with
// kSpec's label.
Expected<ExportRequest> parse_export_request(const Json& req) { return read_record(req, kSpec); }

}  // namespace vidora
