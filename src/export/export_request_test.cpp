/*
 * Checks how ExportRequest is read from JSON against one complete sample. The sample is given as
 * an object (full_object) and as a seven-element array (full_array), and both must yield
 * full_request. Tests build variants by removing or replacing members, then compare either the
 * resulting struct or the exact error text. The wording of each message, and which error is
 * reported when several apply, is therefore part of what is tested.
 */
#include "export/export_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora {
namespace {

using json_read::Json;

// One fully populated video; the "video in array form" case lists these same values element by
// element and must read back equal to it.
VideoItem sample_video() {
  VideoItem item;
  item.id = "v1";
  item.path = "/clips/a.mp4";
  item.file_name = "a.mp4";
  item.size_bytes = 1234;
  item.width = 1920;
  item.height = 1080;
  item.out_width = 1920;
  item.out_height = 1080;
  item.duration_sec = 2.5;
  item.fps = 59.94;
  item.stream_url = "http://127.0.0.1:1/video/v1";
  item.slow_status = SlowStatus::kEligible;
  item.slow_out_fps = 30;
  return item;
}

// Writes the sample through the video serializer and parses the text back, so the request tests
// follow whatever JSON form that serializer produces.
Json video_json() {
  JsonWriter writer;
  serialize_video_item(sample_video(), writer);
  return Json::parse(writer.take());
}

// A complete request object; tests change or remove members from it.
Json full_object() {
  // Each value matches a field of full_request, and full_array repeats them by position, so a
  // change here must be made in all three.
  return Json{{"destDir", "/out"},
              {"presetId", "golden"},
              {"intensity", 0.75},
              {"sharpness", "soft"},
              {"sizeMode", "high"},
              {"slowAll", true},
              {"videos", Json::array({video_json()})}};
}

ExportRequest full_request() {
  ExportRequest request;
  request.dest_dir = "/out";
  request.preset_id = "golden";
  // 0.75 is exactly representable as a float, so comparing with the parsed 0.75 by == holds.
  request.intensity = 0.75F;
  request.sharpness = SharpnessMode::kSoft;
  request.size_mode = FileSizeMode::kHigh;
  request.slow_all = true;
  request.videos = {sample_video()};
  return request;
}

// `base` with the members of `extra` added or replaced.
Json merged(Json base, const Json& extra) {
  base.update(extra);
  return base;
}

Json full_array() {
  // Elements follow kFields order: destDir, presetId, intensity, sharpness, sizeMode, slowAll,
  // videos.
  return Json::array({"/out", "golden", 0.75, "soft", "high", true, Json::array({video_json()})});
}

TEST(ExportRequestTest, ReadsBothFormsAlike) {
  Expected<ExportRequest> from_object = parse_export_request(full_object());
  ASSERT_TRUE(from_object) << from_object.error().message;
  EXPECT_EQ(*from_object, full_request());

  Expected<ExportRequest> from_array = parse_export_request(full_array());
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_array, full_request());

  EXPECT_EQ(export_request_from_object(full_object()).value(), full_request());
  EXPECT_EQ(export_request_from_array(full_array()).value(), full_request());
  // Each form-specific reader refuses the other form, while parse_export_request accepts both.
  EXPECT_FALSE(export_request_from_object(full_array()));
  EXPECT_FALSE(export_request_from_array(full_object()));
}

struct ObjectCase {
  std::string name;
  Json object;
  ExportRequest expected;
};

TEST(ExportRequestTest, ObjectFormValues) {
  auto without = [](std::initializer_list<const char*> keys) {
    Json object = full_object();
    for (const char* key : keys) object.erase(key);
    return object;
  };
  auto with = [](const char* key, Json value) {
    Json object = full_object();
    object[key] = std::move(value);
    return object;
  };
  auto expect = [](auto change) {
    ExportRequest request = full_request();
    change(request);
    return request;
  };

  // Unknown keys are ignored whatever their value, including keys that differ from a field name
  // only in case. Intensity is stored as sent, even outside [0, 1], and an integer is accepted for
  // it. A video record may itself be in array form.
  const std::vector<ObjectCase> cases = {
      {"defaults", without({"sizeMode", "slowAll"}), expect([](ExportRequest& r) {
         r.size_mode = FileSizeMode::kMedium;
         r.slow_all = false;
       })},
      {"unknown key with any value", with("extra", Json{{"nested", Json::array({1, "x"})}}),
       full_request()},
      {"key differing in case is unknown", with("SizeMode", "light"), full_request()},
      {"integer intensity", with("intensity", 1),
       expect([](ExportRequest& r) { r.intensity = 1; })},
      {"intensity outside [0, 1] kept", with("intensity", -3.5),
       expect([](ExportRequest& r) { r.intensity = -3.5F; })},
      {"variant object form", with("sharpness", Json{{"precise", nullptr}}),
       expect([](ExportRequest& r) { r.sharpness = SharpnessMode::kPrecise; })},
      {"size variant object form", with("sizeMode", Json{{"light", nullptr}}),
       expect([](ExportRequest& r) { r.size_mode = FileSizeMode::kLight; })},
      {"no videos", with("videos", Json::array()),
       expect([](ExportRequest& r) { r.videos.clear(); })},
      {"video in array form",
       with("videos",
            Json::array({Json::array({"v1", "/clips/a.mp4", "a.mp4", 1234, 1920, 1080, 1920, 1080,
                                      2.5, 59.94, false, false, "http://127.0.0.1:1/video/v1",
                                      false, "", "", "eligible", 30})})),
       full_request()},
  };
  // ASSERT_TRUE leaves the test at the first case that fails to read, so later cases go unchecked
  // until that one passes.
  for (const ObjectCase& c : cases) {
    Expected<ExportRequest> read = parse_export_request(c.object);
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

struct ErrorCase {
  std::string name;
  Json value;
  std::string error;
};

// Each case must fail, and its message must match word for word; a case that reads successfully
// ends the test there.
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) {
    Expected<ExportRequest> read = parse_export_request(c.value);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }
}

TEST(ExportRequestTest, ObjectFormErrors) {
  auto with = [](const char* key, Json value) {
    Json object = full_object();
    object[key] = std::move(value);
    return object;
  };
  auto without = [](std::initializer_list<const char*> keys) {
    Json object = full_object();
    for (const char* key : keys) object.erase(key);
    return object;
  };
  // The names appear in the order of the tables in export_request.cpp. The message cases below
  // show that variant names are case-sensitive. They also show that the integer 2 is refused for
  // sharpness even though kPrecise is 2, because variants are read only by name.
  const std::string sharpness_names = "expected one of `off`, `soft`, `precise`, `strong`";
  const std::string size_names = "expected one of `light`, `medium`, `high`";
  // The missing-field cases strip fields from the end of kFields backwards, which shows that only
  // the first absent required field in declaration order is reported. For example, with presetId,
  // intensity, sharpness and videos all gone, the message names only presetId.
  expect_errors({
      {"empty object", Json::object(), "missing field `destDir`"},
      {"no presetId", without({"presetId", "intensity", "sharpness", "videos"}),
       "missing field `presetId`"},
      {"no intensity", without({"intensity", "sharpness", "videos"}), "missing field `intensity`"},
      {"no sharpness", without({"sharpness", "videos"}), "missing field `sharpness`"},
      {"no videos", without({"videos"}), "missing field `videos`"},
      {"destDir differing in case", merged(without({"destDir"}), Json{{"DestDir", "/out"}}),
       "missing field `destDir`"},
      {"destDir number", with("destDir", 5), "invalid type: integer `5`, expected a string"},
      {"presetId null", with("presetId", nullptr), "invalid type: null, expected a string"},
      {"intensity string", with("intensity", "1"), "invalid type: string \"1\", expected f32"},
      {"slowAll string", with("slowAll", "yes"),
       "invalid type: string \"yes\", expected a boolean"},
      {"sharpness number", with("sharpness", 2),
       "invalid type: integer `2`, expected string or map"},
      {"sizeMode array", with("sizeMode", Json::array()),
       "invalid type: sequence, expected string or map"},
      {"sharpness in other case", with("sharpness", "Precise"),
       "unknown variant `Precise`, " + sharpness_names},
      {"sharpness unknown object key", with("sharpness", Json{{"blur", nullptr}}),
       "unknown variant `blur`, " + sharpness_names},
      {"sizeMode unknown", with("sizeMode", "huge"), "unknown variant `huge`, " + size_names},
      {"variant object without keys", with("sharpness", Json::object()),
       "invalid value: map, expected map with a single key"},
      {"variant object with two keys",
       with("sizeMode", Json{{"light", nullptr}, {"high", nullptr}}),
       "invalid value: map, expected map with a single key"},
      {"videos not a list", with("videos", "all"),
       "invalid type: string \"all\", expected a sequence"},
      {"bad video record", with("videos", Json::array({Json::object()})), "missing field `id`"},
      {"bad video field", with("videos", Json::array({merged(video_json(), Json{{"width", -1}})})),
       "invalid value: integer `-1`, expected u32"},
      // A wrong value fails before any missing key is looked for.
      {"wrong value before missing key", Json{{"slowAll", 1}},
       "invalid type: integer `1`, expected a boolean"},
  });
}

// Arrays are cut from the front of full_array, so each shorter case keeps the field order.
TEST(ExportRequestTest, ArrayFormLengths) {
  const Json full = full_array();
  auto first = [&](std::size_t count) {
    Json array = Json::array();
    for (std::size_t i = 0; i < count; ++i) array.push_back(full[i]);
    return array;
  };
  // Every such message asks for 7 elements, but the length it reports is not always the number
  // sent.
  auto too_short = [](int length) {
    return "invalid length " + std::to_string(length) +
           ", expected struct ExportRequest with 7 elements";
  };
  // Any extra element is refused, even null, and the message gives no expected count.
  Json eight = full;
  eight.push_back(nullptr);
  Json nine = eight;
  nine.push_back("x");
  // With four or five elements, the reader fills the optional sizeMode and slowAll from their
  // defaults and counts them. It reaches position 6 before finding videos missing, so the message
  // says 6.
  expect_errors({
      {"0 elements", first(0), too_short(0)},
      {"1 element", first(1), too_short(1)},
      {"2 elements", first(2), too_short(2)},
      {"3 elements", first(3), too_short(3)},
      // sizeMode and slowAll could default, but videos is still missing.
      {"4 elements", first(4), too_short(6)},
      {"5 elements", first(5), too_short(6)},
      {"6 elements", first(6), too_short(6)},
      {"8 elements", eight, "invalid length 8, expected fewer elements in array"},
      {"9 elements", nine, "invalid length 9, expected fewer elements in array"},
      {"wrong element type", Json::array({"/out", "golden", "0.5"}),
       "invalid type: string \"0.5\", expected f32"},
  });
}

// Scalars of every JSON kind fail with the record's label, the same text that
// export_request_expecting returns.
TEST(ExportRequestTest, OtherValuesAreNotARequest) {
  expect_errors({
      {"string", "req", "invalid type: string \"req\", expected struct ExportRequest"},
      {"null", nullptr, "invalid type: null, expected struct ExportRequest"},
      {"number", 1.5, "invalid type: floating point `1.5`, expected struct ExportRequest"},
      {"boolean", false, "invalid type: boolean `false`, expected struct ExportRequest"},
  });
  EXPECT_EQ(export_request_expecting(), "struct ExportRequest");
}

TEST(ExportRequestTest, FieldIds) {
  // Ids are positions in kFields; case changes, the C++ member name and the empty string match
  // nothing.
  const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
      {"destDir", 0},     {"presetId", 1},
      {"intensity", 2},   {"sharpness", 3},
      {"sizeMode", 4},    {"slowAll", 5},
      {"videos", 6},      {"Videos", std::nullopt},
      {"", std::nullopt}, {"dest_dir", std::nullopt},
  };
  for (const auto& [key, id] : cases) EXPECT_EQ(export_request_field_id(key), id) << key;
}

// Every variant must round-trip between its text and the enum in both directions.
TEST(ExportRequestTest, EnumerationTexts) {
  const std::vector<std::pair<std::string, FileSizeMode>> sizes = {
      {"light", FileSizeMode::kLight},
      {"medium", FileSizeMode::kMedium},
      {"high", FileSizeMode::kHigh}};
  for (const auto& [text, mode] : sizes) {
    EXPECT_EQ(file_size_mode_from_str(text).value(), mode) << text;
    EXPECT_EQ(file_size_mode_text(mode), text);
  }
  const std::vector<std::pair<std::string, SharpnessMode>> sharpness = {
      {"off", SharpnessMode::kOff},
      {"soft", SharpnessMode::kSoft},
      {"precise", SharpnessMode::kPrecise},
      {"strong", SharpnessMode::kStrong}};
  for (const auto& [text, mode] : sharpness) {
    EXPECT_EQ(sharpness_mode_from_str(text).value(), mode) << text;
    EXPECT_EQ(sharpness_mode_text(mode), text);
  }
  // Text parsing is case-sensitive, and an empty text is reported as the unknown variant ``.
  EXPECT_EQ(file_size_mode_from_str("Medium").error().message,
            "unknown variant `Medium`, expected one of `light`, `medium`, `high`");
  EXPECT_EQ(sharpness_mode_from_str("").error().message,
            "unknown variant ``, expected one of `off`, `soft`, `precise`, `strong`");
  // In the object form, the single key's value must be null; any other value fails as not a unit
  // variant.
  EXPECT_EQ(deserialize_sharpness_mode(Json{{"strong", 1}}).error().message,
            "invalid type: integer `1`, expected unit variant");
}

}  // namespace
}  // namespace vidora
