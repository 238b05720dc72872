/*
 * Checks the JSON forms of VideoItem and SlowStatus against exact texts and whole error messages:
 * the writer's key order and its trailing optional keys, the object-form reader's defaults, type
 * rules and error order, the array form with its 18 positions and length limits, and lists that
 * mix both forms. One sample record, its object text and its array form are the shared fixtures.
 * Most cases change one member of them through small helpers, then compare either the record read
 * back or the reader's first error message. Because messages are compared word for word, any
 * change to a reader's wording fails these cases.
 */
#include "records/video_item.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vidora {
namespace {

using json_read::Json;

// Every one of the 18 always-written fields gets a value other than its default. The path and name
// hold quotes and non-ASCII letters, the size is above 32 bits, and fps is not a short decimal.
// The decoded size, the interlaced flag and the stream index stay unset, so the sample's text
// carries none of those keys.
VideoItem sample_item() {
  VideoItem item;
  item.id = "v0001";
  item.path = "/vídeos/ação \"1\".mp4";
  item.file_name = "ação \"1\".mp4";
  item.size_bytes = 123456789012;
  item.width = 1920;
  item.height = 1080;
  item.out_width = 1280;
  item.out_height = 720;
  item.duration_sec = 12.345;
  // 30000/1001 has no exact decimal form, and the expected text writes it as 29.97002997002997.
  // ArrayFormOfAllFields reads that text back to this same double, which is why the round trips
  // can compare with ==.
  item.fps = 30000.0 / 1001.0;
  item.has_audio = true;
  item.is_hdr = false;
  item.stream_url = "http://127.0.0.1:8123/video/v0001";
  item.already_slow = true;
  item.slow_note = "Exportado em câmera lenta";
  item.slow_source = "vidora";
  item.slow_status = SlowStatus::kAlreadySlow;
  item.slow_out_fps = 60;
  return item;
}

// This is the exact text serialize_video_item must give for sample_item. Keys come in declaration
// order with nothing between tokens. Non-ASCII letters are written as they are, and only the
// quotes are escaped.
const char kSampleText[] =
    R"({"id":"v0001","path":"/vídeos/ação \"1\".mp4","fileName":"ação \"1\".mp4",)"
    R"("sizeBytes":123456789012,"width":1920,"height":1080,"outWidth":1280,"outHeight":720,)"
    R"("durationSec":12.345,"fps":29.97002997002997,"hasAudio":true,"isHdr":false,)"
    R"("streamUrl":"http://127.0.0.1:8123/video/v0001","alreadySlow":true,)"
    R"("slowNote":"Exportado em câmera lenta","slowSource":"vidora","slowStatus":"alreadySlow",)"
    R"("slowOutFps":60})";

// Each call writes one record on a fresh writer, so the text holds nothing but that record.
std::string written(const VideoItem& item) {
  JsonWriter writer;
  serialize_video_item(item, writer);
  return writer.take();
}

// The sample's fields in declaration order, as the array form carries them.
Json sample_array() {
  // By position: 4 is width, 12 streamUrl, 14 slowNote, 16 slowStatus and 17 slowOutFps. Elements
  // 0 to 12 are the 13 required fields; later tests index into and cut this array by those
  // positions.
  return Json::parse(std::string("[") +
                     R"("v0001","/vídeos/ação \"1\".mp4",)"
                     R"("ação \"1\".mp4",123456789012,1920,1080,1280,720,)"
                     R"(12.345,29.97002997002997,true,false,)"
                     R"("http://127.0.0.1:8123/video/v0001",true,)"
                     R"("Exportado em câmera lenta","vidora","alreadySlow",60])");
}

// The sample without its five optional fields.
Json required_only() {
  Json object = Json::parse(kSampleText);
  // These five are the only keys the reader may lack. ObjectFormErrors shows that each of the
  // other 13 is required.
  for (const char* key : {"alreadySlow", "slowNote", "slowSource", "slowStatus", "slowOutFps"}) {
    object.erase(key);
  }
  return object;
}

// A successful read yields a fixed marker instead of an empty string. A case that was expected to
// fail but reads fine then shows a readable mismatch.
std::string error_of(const Expected<VideoItem>& read) {
  return read ? std::string("(no error)") : read.error().message;
}

TEST(VideoItemWrite, ExactTextWithAllKeysInOrder) {
  EXPECT_EQ(written(sample_item()), kSampleText);
}

// A default record still writes all 18 keys, with zeros, empty strings and false, and its status
// as lowFps. "durationSec":0.0 shows that a whole double keeps its decimal point.
TEST(VideoItemWrite, DefaultRecordWritesEveryKey) {
  VideoItem item;
  item.fps = 30.0;
  EXPECT_EQ(written(item),
            R"({"id":"","path":"","fileName":"","sizeBytes":0,"width":0,"height":0,"outWidth":0,)"
            R"("outHeight":0,"durationSec":0.0,"fps":30.0,"hasAudio":false,"isHdr":false,)"
            R"("streamUrl":"","alreadySlow":false,"slowNote":"","slowSource":"",)"
            R"("slowStatus":"lowFps","slowOutFps":0})");
}

// Integers at their type's maximum are written exactly. Infinity and NaN have no JSON number, so
// they come out as null, and the reader then rejects that null where f64 is expected. The status
// is switched so that "eligible" is also written once.
TEST(VideoItemWrite, ExtremesAndNonFiniteValues) {
  VideoItem item = sample_item();
  item.size_bytes = std::numeric_limits<std::uint64_t>::max();
  item.width = std::numeric_limits<std::uint32_t>::max();
  item.duration_sec = std::numeric_limits<double>::infinity();
  item.fps = std::numeric_limits<double>::quiet_NaN();
  item.slow_status = SlowStatus::kEligible;
  Json parsed = Json::parse(written(item));
  EXPECT_EQ(parsed["sizeBytes"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parsed["width"].get<std::uint64_t>(), 4294967295u);
  EXPECT_TRUE(parsed["durationSec"].is_null());
  EXPECT_TRUE(parsed["fps"].is_null());
  EXPECT_EQ(parsed["slowStatus"], "eligible");
  // Written as null, a non-finite number cannot be read back.
  EXPECT_EQ(error_of(deserialize_video_item_map(parsed)), "invalid type: null, expected f64");
}

// Records are joined with commas in the given order, each byte-identical to its single-record
// text. The second call shows that an empty vector gives "[]" and that take() left the writer
// empty for reuse.
TEST(VideoItemWrite, ListInOrder) {
  VideoItem second = sample_item();
  second.id = "v0002";
  JsonWriter writer;
  serialize_video_items({sample_item(), second}, writer);
  EXPECT_EQ(writer.take(), std::string("[") + kSampleText + "," + written(second) + "]");
  serialize_video_items({}, writer);
  EXPECT_EQ(writer.take(), "[]");
}

// The second record is all defaults apart from fps and an eligible status. This way both a fully
// set record and a near-empty one must round trip through the object form.
TEST(VideoItemRead, ObjectFormRoundTrip) {
  std::vector<VideoItem> items = {sample_item(), VideoItem{}};
  items[1].fps = 30.0;
  items[1].slow_status = SlowStatus::kEligible;
  for (const VideoItem& item : items) {
    Expected<VideoItem> read = deserialize_video_item_map(Json::parse(written(item)));
    ASSERT_TRUE(read) << read.error().message;
    // Field by field, so a failure names the field.
    EXPECT_EQ(read->id, item.id);
    EXPECT_EQ(read->path, item.path);
    EXPECT_EQ(read->file_name, item.file_name);
    EXPECT_EQ(read->size_bytes, item.size_bytes);
    EXPECT_EQ(read->width, item.width);
    EXPECT_EQ(read->height, item.height);
    EXPECT_EQ(read->out_width, item.out_width);
    EXPECT_EQ(read->out_height, item.out_height);
    EXPECT_EQ(read->duration_sec, item.duration_sec);
    EXPECT_EQ(read->fps, item.fps);
    EXPECT_EQ(read->has_audio, item.has_audio);
    EXPECT_EQ(read->is_hdr, item.is_hdr);
    EXPECT_EQ(read->stream_url, item.stream_url);
    EXPECT_EQ(read->already_slow, item.already_slow);
    EXPECT_EQ(read->slow_note, item.slow_note);
    EXPECT_EQ(read->slow_source, item.slow_source);
    EXPECT_EQ(read->slow_status, item.slow_status);
    EXPECT_EQ(read->slow_out_fps, item.slow_out_fps);
    EXPECT_EQ(*read, item);
  }
}

// The array form carries the same 18 values by position and yields the very record the object form
// does.
TEST(VideoItemRead, ArrayFormOfAllFields) {
  Expected<VideoItem> read = deserialize_video_item_seq(sample_array());
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, sample_item());
}

// With the five optional keys removed, they read as false, empty, lowFps and 0, while required
// values such as fps are still read from the object.
TEST(VideoItemRead, MissingOptionalFieldsTakeTheirDefaults) {
  Expected<VideoItem> read = deserialize_video_item_map(required_only());
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->already_slow);
  EXPECT_EQ(read->slow_note, "");
  EXPECT_EQ(read->slow_source, "");
  EXPECT_EQ(read->slow_status, SlowStatus::kLowFps);
  EXPECT_EQ(read->slow_out_fps, 0u);
  EXPECT_EQ(read->fps, 30000.0 / 1001.0);
}

// The array may stop after any position from 13 on. At length 13 all five optional fields take
// their defaults. Each further element restores one of them, so at length 18 the record equals the
// full sample.
TEST(VideoItemRead, ShortArraysTakeTheTrailingDefaults) {
  VideoItem expected = sample_item();
  expected.already_slow = false;
  expected.slow_note.clear();
  expected.slow_source.clear();
  expected.slow_status = SlowStatus::kLowFps;
  expected.slow_out_fps = 0;
  // Element by element, the given optional fields replace the defaults.
  const VideoItem full = sample_item();
  for (std::size_t length = 13; length <= 18; ++length) {
    Json array = sample_array();
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(length), array.end());
    if (length >= 14) expected.already_slow = full.already_slow;
    if (length >= 15) expected.slow_note = full.slow_note;
    if (length >= 16) expected.slow_source = full.slow_source;
    if (length >= 17) expected.slow_status = full.slow_status;
    if (length >= 18) expected.slow_out_fps = full.slow_out_fps;
    Expected<VideoItem> read = deserialize_video_item_seq(array);
    ASSERT_TRUE(read) << length << ": " << read.error().message;
    EXPECT_EQ(*read, expected) << length;
  }
}

struct ArrayLengthCase {
  std::size_t length;
  std::string error;
};

// Fewer than 13 elements fails with a message naming the full 18. More than 18 fails as too many.
// Lengths 13 to 18 read, as the previous test shows.
TEST(VideoItemRead, ArrayLengthErrors) {
  const std::string kTooShort = ", expected struct VideoItem with 18 elements";
  const std::vector<ArrayLengthCase> cases = {
      {0, "invalid length 0" + kTooShort},
      {1, "invalid length 1" + kTooShort},
      {12, "invalid length 12" + kTooShort},
      {19, "invalid length 19, expected fewer elements in array"},
      {25, "invalid length 25, expected fewer elements in array"},
  };
  for (const ArrayLengthCase& c : cases) {
    Json array = sample_array();
    if (c.length < array.size()) {
      array.erase(array.begin() + static_cast<std::ptrdiff_t>(c.length), array.end());
    }
    while (array.size() < c.length) array.push_back(0);
    EXPECT_EQ(error_of(deserialize_video_item_seq(array)), c.error) << c.length;
  }
}

// Each array position follows the type rules of its object key. A float where a u32 is expected
// fails, a null where a string is expected fails, and the status also accepts its single-key map
// form.
TEST(VideoItemRead, ArrayElementsFollowTheObjectRules) {
  Json array = sample_array();
  array[4] = Json::parse("1920.0");
  EXPECT_EQ(error_of(deserialize_video_item_seq(array)),
            "invalid type: floating point `1920.0`, expected u32");
  array = sample_array();
  array[14] = nullptr;
  EXPECT_EQ(error_of(deserialize_video_item_seq(array)), "invalid type: null, expected a string");
  array = sample_array();
  array[16] = Json::parse(R"({"eligible":null})");
  Expected<VideoItem> read = deserialize_video_item_seq(array);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->slow_status, SlowStatus::kEligible);
}

// One change to the sample object: `set` members replace or add, `remove`
// keys are erased.
struct ObjectCase {
  std::string name;
  std::string set;  // a JSON object text, merged over the sample
  std::vector<std::string> remove;
  std::string error;  // "" when the object reads
};

// Removals happen first and merges second, so a key named in both `remove` and `set` ends up with
// the set value.
Json changed(const ObjectCase& c) {
  Json object = Json::parse(kSampleText);
  for (const std::string& key : c.remove) object.erase(key);
  // An empty `set` is treated as no change.
  const Json changes = Json::parse(c.set.empty() ? "{}" : c.set);
  for (const auto& [key, value] : changes.items()) object[key] = value;
  return object;
}

// Each case changes the sample once and expects the reader's first error, word for word. An
// out-of-range integer is an "invalid value", while a wrong JSON kind is an "invalid type".
TEST(VideoItemRead, ObjectFormErrors) {
  const std::string kVariants = ", expected one of `eligible`, `alreadySlow`, `lowFps`";
  const std::string kSingleKey = "invalid value: map, expected map with a single key";
  // Missing fields are reported one at a time, the first in declaration order. For example, id is
  // reported before fps, and isHdr before streamUrl.
  const std::vector<ObjectCase> cases = {
      {"no streamUrl", "", {"streamUrl"}, "missing field `streamUrl`"},
      {"no id and no fps", "", {"fps", "id"}, "missing field `id`"},
      {"no fps", "", {"fps"}, "missing field `fps`"},
      {"no isHdr nor streamUrl", "", {"streamUrl", "isHdr"}, "missing field `isHdr`"},
      {"width as float",
       R"({"width":1920.0})",
       {},
       "invalid type: floating point `1920.0`, expected u32"},
      {"width negative", R"({"width":-1})", {}, "invalid value: integer `-1`, expected u32"},
      {"height past u32",
       R"({"height":4294967296})",
       {},
       "invalid value: integer `4294967296`, expected u32"},
      {"slowOutFps as float",
       R"({"slowOutFps":60.0})",
       {},
       "invalid type: floating point `60.0`, expected u32"},
      {"sizeBytes negative",
       R"({"sizeBytes":-5})",
       {},
       "invalid value: integer `-5`, expected u64"},
      {"sizeBytes as text",
       R"({"sizeBytes":"5"})",
       {},
       R"(invalid type: string "5", expected u64)"},
      {"id as number", R"({"id":1})", {}, "invalid type: integer `1`, expected a string"},
      {"path null", R"({"path":null})", {}, "invalid type: null, expected a string"},
      {"slowNote null", R"({"slowNote":null})", {}, "invalid type: null, expected a string"},
      {"slowSource null", R"({"slowSource":null})", {}, "invalid type: null, expected a string"},
      {"hasAudio as number",
       R"({"hasAudio":1})",
       {},
       "invalid type: integer `1`, expected a boolean"},
      {"alreadySlow as text",
       R"({"alreadySlow":"true"})",
       {},
       R"(invalid type: string "true", expected a boolean)"},
      {"durationSec as text",
       R"({"durationSec":"12"})",
       {},
       R"(invalid type: string "12", expected f64)"},
      {"fps as sequence", R"({"fps":[30]})", {}, "invalid type: sequence, expected f64"},
      {"slowStatus capitalised",
       R"({"slowStatus":"Eligible"})",
       {},
       "unknown variant `Eligible`" + kVariants},
      {"slowStatus unknown key",
       R"({"slowStatus":{"fast":null}})",
       {},
       "unknown variant `fast`" + kVariants},
      {"slowStatus empty map", R"({"slowStatus":{}})", {}, kSingleKey},
      {"slowStatus two keys", R"({"slowStatus":{"eligible":null,"lowFps":null}})", {}, kSingleKey},
      {"slowStatus number",
       R"({"slowStatus":0})",
       {},
       "invalid type: integer `0`, expected string or map"},
      {"slowStatus null",
       R"({"slowStatus":null})",
       {},
       "invalid type: null, expected string or map"},
      // Members are read in the byte order of their keys, and a wrong value
      // fails before any missing field is looked for.
      {"streamUrl before width",
       R"({"width":1.5,"streamUrl":5})",
       {},
       "invalid type: integer `5`, expected a string"},
      {"outHeight before outWidth",
       R"({"outWidth":-1,"outHeight":-2})",
       {},
       "invalid value: integer `-2`, expected u32"},
      {"wrong value before missing field",
       R"({"width":1.5})",
       {"id"},
       "invalid type: floating point `1.5`, expected u32"},
  };
  for (const ObjectCase& c : cases) {
    EXPECT_EQ(error_of(deserialize_video_item_map(changed(c))), c.error) << c.name;
  }
}

struct AcceptedCase {
  std::string name;
  std::string set;
  VideoItem expected;
};

// Integers are accepted where a double is expected, and a negative duration is not rejected.
// Unknown keys are ignored whatever their value, including keys that differ from real ones only in
// letter case or that are empty.
TEST(VideoItemRead, ObjectFormAcceptedValues) {
  // Copies the sample and applies one change, so each expectation differs from the sample only in
  // the fields the case names.
  auto with = [](auto change) {
    VideoItem item = sample_item();
    change(item);
    return item;
  };
  const std::vector<AcceptedCase> cases = {
      {"fps as integer", R"({"fps":30})", with([](VideoItem& i) { i.fps = 30.0; })},
      {"durationSec as integer", R"({"durationSec":0})",
       with([](VideoItem& i) { i.duration_sec = 0.0; })},
      {"negative duration", R"({"durationSec":-1})",
       with([](VideoItem& i) { i.duration_sec = -1.0; })},
      {"slowStatus as single key", R"({"slowStatus":{"eligible":null}})",
       with([](VideoItem& i) { i.slow_status = SlowStatus::kEligible; })},
      {"slowStatus lowFps", R"({"slowStatus":"lowFps"})",
       with([](VideoItem& i) { i.slow_status = SlowStatus::kLowFps; })},
      {"largest sizes", R"({"sizeBytes":18446744073709551615,"width":4294967295})",
       with([](VideoItem& i) {
         i.size_bytes = std::numeric_limits<std::uint64_t>::max();
         i.width = std::numeric_limits<std::uint32_t>::max();
       })},
      {"unknown keys whatever their value",
       R"({"extra":null,"ID":5,"Width":"x","nested":{"a":[1,{"b":null}]},"":1,"streamurl":false})",
       sample_item()},
  };
  for (const AcceptedCase& c : cases) {
    // With no removals, changed() only merges c.set over the sample.
    Expected<VideoItem> read = deserialize_video_item_map(changed({c.name, c.set, {}, ""}));
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

TEST(VideoItemRead, RepeatedKeyInTheTextCountsWithItsLastValue) {
  std::string text = kSampleText;
  // The insertion goes right after the opening brace, so the bad width comes before the sample's
  // own width. Only the later value reaches the reader, which therefore never sees the string.
  text.insert(1, R"("width":"not a number",)");
  Expected<VideoItem> read = deserialize_video_item_map(Json::parse(text));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->width, 1920u);
}

// Each reader takes one form only, and its error names the JSON kind it found instead.
TEST(VideoItemRead, WrongFormForTheReader) {
  EXPECT_EQ(error_of(deserialize_video_item_map(sample_array())),
            "invalid type: sequence, expected struct VideoItem");
  EXPECT_EQ(error_of(deserialize_video_item_seq(Json::parse(kSampleText))),
            "invalid type: map, expected struct VideoItem");
  EXPECT_EQ(error_of(deserialize_video_item_map(Json::parse("null"))),
            "invalid type: null, expected struct VideoItem");
}

// One list may mix the object form, the array form and an object without its optional keys. An
// empty JSON array reads as an empty vector.
TEST(VideoItemRead, ListOfBothForms) {
  Json list = Json::array({Json::parse(kSampleText), sample_array(), required_only()});
  Expected<std::vector<VideoItem>> read = deserialize_video_items(list);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0], sample_item());
  EXPECT_EQ((*read)[1], sample_item());
  EXPECT_EQ((*read)[2].slow_status, SlowStatus::kLowFps);
  EXPECT_EQ(deserialize_video_items(Json::array())->size(), 0u);
}

struct ListErrorCase {
  std::string element;
  std::string error;
};

// After a valid first element, the first element that is not a record fails the whole list. The
// list's error is that element's own message, with no index added.
TEST(VideoItemRead, ListElementsThatAreNoRecord) {
  const std::vector<ListErrorCase> cases = {
      {"5", "invalid type: integer `5`, expected struct VideoItem"},
      {"-5", "invalid type: integer `-5`, expected struct VideoItem"},
      {"1.5", "invalid type: floating point `1.5`, expected struct VideoItem"},
      {R"("v0001")", R"(invalid type: string "v0001", expected struct VideoItem)"},
      {"null", "invalid type: null, expected struct VideoItem"},
      {"true", "invalid type: boolean `true`, expected struct VideoItem"},
      // An element in a record form fails with the record's own text.
      {"[]", "invalid length 0, expected struct VideoItem with 18 elements"},
      {"{}", "missing field `id`"},
  };
  for (const ListErrorCase& c : cases) {
    Json list = Json::array({Json::parse(kSampleText), Json::parse(c.element)});
    Expected<std::vector<VideoItem>> read = deserialize_video_items(list);
    ASSERT_FALSE(read) << c.element;
    EXPECT_EQ(read.error().message, c.error) << c.element;
  }
  // The list reader needs a JSON array; a single record object is not taken as a one-record list.
  Expected<std::vector<VideoItem>> not_a_list = deserialize_video_items(Json::parse(kSampleText));
  ASSERT_FALSE(not_a_list);
  EXPECT_EQ(not_a_list.error().message, "invalid type: map, expected a sequence");
}

struct StatusCase {
  std::string json;
  SlowStatus status;
};

// Every variant is read both as a string and as a single-key map. Text and from_str are checked to
// be inverses for each variant. Names are case-sensitive, and in the map form the value must be
// null.
TEST(SlowStatusJson, NamesAndForms) {
  const std::vector<StatusCase> cases = {
      {R"("eligible")", SlowStatus::kEligible},
      {R"("alreadySlow")", SlowStatus::kAlreadySlow},
      {R"("lowFps")", SlowStatus::kLowFps},
      {R"({"eligible":null})", SlowStatus::kEligible},
      {R"({"alreadySlow":null})", SlowStatus::kAlreadySlow},
      {R"({"lowFps":null})", SlowStatus::kLowFps},
  };
  for (const StatusCase& c : cases) {
    Expected<SlowStatus> read = deserialize_slow_status(Json::parse(c.json));
    ASSERT_TRUE(read) << c.json << ": " << read.error().message;
    EXPECT_EQ(*read, c.status) << c.json;
  }
  for (SlowStatus status : {SlowStatus::kEligible, SlowStatus::kAlreadySlow, SlowStatus::kLowFps}) {
    EXPECT_EQ(slow_status_from_str(slow_status_text(status)), status);
  }
  EXPECT_EQ(slow_status_text(SlowStatus::kAlreadySlow), "alreadySlow");
  EXPECT_EQ(slow_status_from_str("lowfps").error().message,
            "unknown variant `lowfps`, expected one of `eligible`, `alreadySlow`, `lowFps`");
  EXPECT_EQ(deserialize_slow_status(Json::parse(R"({"lowFps":false})")).error().message,
            "invalid type: boolean `false`, expected unit variant");
}

// An HDV picture: 1440 x 1080 decoded, shown 1920 x 1080.
VideoItem non_square_item() {
  VideoItem item = sample_item();
  item.out_width = 1920;
  item.out_height = 1080;
  item.coded_width = 1440;
  item.coded_height = 1080;
  return item;
}

// The decoded-size keys appear only when set, right after slowOutFps, width before height. The
// sample, with both unset, writes no key containing "coded".
TEST(VideoItemWrite, DecodedSizeFollowsOnlyWhenItIsSet) {
  const std::string square = written(sample_item());
  EXPECT_EQ(square.find("coded"), std::string::npos);
  const std::string text = written(non_square_item());
  const std::string tail = R"("slowOutFps":60,"codedWidth":1440,"codedHeight":1080})";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Set optional values round trip as set, and a record whose text lacks the keys reads them back as
// nullopt rather than 0.
TEST(VideoItemRead, DecodedSizeRoundTripsInTheObjectForm) {
  Expected<VideoItem> read = deserialize_video_item_map(Json::parse(written(non_square_item())));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->coded_width, 1440u);
  EXPECT_EQ(read->coded_height, 1080u);
  EXPECT_EQ(*read, non_square_item());
  // A record without it, as from an older page, has square pixels.
  read = deserialize_video_item_map(Json::parse(kSampleText));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->coded_width.has_value());
  EXPECT_FALSE(read->coded_height.has_value());
}

// The reading error of the sample record with `member` added at its end.
std::string error_with_member(const std::string& member) {
  std::string text = kSampleText;
  // Inserting before the closing brace puts the member after slowOutFps, as the last key.
  text.insert(text.size() - 1, "," + member);
  return error_of(deserialize_video_item_map(Json::parse(text)));
}

// The decoded sizes follow the same u32 rules as width and height. An explicit null is an error,
// not the same as an absent key.
TEST(VideoItemRead, DecodedSizeFollowsTheU32Rules) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("codedWidth":1440.0)", "invalid type: floating point `1440.0`, expected u32"},
      {R"("codedHeight":-1)", "invalid value: integer `-1`, expected u32"},
      {R"("codedWidth":4294967296)", "invalid value: integer `4294967296`, expected u32"},
      {R"("codedHeight":null)", "invalid type: null, expected u32"},
  };
  for (const auto& [member, error] : cases) {
    EXPECT_EQ(error_with_member(member), error) << member;
  }
}

// The array form stays at its 18 positions: a 19th or 20th element is no
// decoded size.
TEST(VideoItemRead, ArrayFormCarriesNoDecodedSize) {
  Json array = sample_array();
  array.push_back(1440);
  EXPECT_EQ(error_of(deserialize_video_item_seq(array)),
            "invalid length 19, expected fewer elements in array");
  array.push_back(1080);
  EXPECT_EQ(error_of(deserialize_video_item_seq(array)),
            "invalid length 20, expected fewer elements in array");
}

VideoItem interlaced_item() {
  VideoItem item = sample_item();
  item.interlaced = true;
  return item;
}
// Any index set here, kNoVideoStream included, is written and must read back.
VideoItem picked_item(std::int64_t stream) {
  VideoItem item = sample_item();
  item.video_stream = stream;
  return item;
}

// Progressive footage with one picture stream keeps the record it always had;
// the other keys come last, and only where they say something.
TEST(VideoItemWrite, FieldsAndPictureStreamFollowOnlyWhenSet) {
  // Each tail shows where the optional key lands after slowOutFps. The round trip shows that -1,
  // the kNoVideoStream value, reads back.
  const std::vector<std::pair<VideoItem, std::string>> cases = {
      {sample_item(), R"("slowOutFps":60})"},
      {interlaced_item(), R"("slowOutFps":60,"interlaced":true})"},
      {picked_item(2), R"("slowOutFps":60,"videoStream":2})"},
      {picked_item(kNoVideoStream), R"("slowOutFps":60,"videoStream":-1})"},
  };
  for (const auto& [item, tail] : cases) {
    const std::string text = written(item);
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    Expected<VideoItem> read = deserialize_video_item_map(Json::parse(text));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, item) << text;
  }
  EXPECT_EQ(written(sample_item()).find("interlaced"), std::string::npos);
  EXPECT_EQ(written(sample_item()).find("videoStream"), std::string::npos);
}

// videoStream is checked against u32 messages, yet -1 reads (as the previous test shows) while -2
// fails. 4294967295, the u32 maximum, fits the int64 field. interlaced must be a boolean, and an
// explicit false reads as false.
TEST(VideoItemRead, FieldsAndPictureStreamValues) {
  const std::vector<std::pair<std::string, std::string>> errors = {
      {R"("interlaced":1)", "invalid type: integer `1`, expected a boolean"},
      {R"("interlaced":null)", "invalid type: null, expected a boolean"},
      {R"("videoStream":-2)", "invalid value: integer `-2`, expected u32"},
      {R"("videoStream":1.0)", "invalid type: floating point `1.0`, expected u32"},
      {R"("videoStream":4294967296)", "invalid value: integer `4294967296`, expected u32"},
      {R"("videoStream":"0")", "invalid type: string \"0\", expected u32"},
  };
  for (const auto& [member, error] : errors) {
    EXPECT_EQ(error_with_member(member), error) << member;
  }
  std::string text = kSampleText;
  text.insert(text.size() - 1, R"(,"interlaced":false,"videoStream":4294967295)");
  Expected<VideoItem> read = deserialize_video_item_map(Json::parse(text));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->interlaced);
  EXPECT_EQ(read->video_stream, 4294967295);
  // The array form stays at its 18 positions.
  Json array = sample_array();
  array.push_back(true);
  EXPECT_EQ(error_of(deserialize_video_item_seq(array)),
            "invalid length 19, expected fewer elements in array");
}

}  // namespace
}  // namespace vidora
