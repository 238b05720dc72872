/*
 * Checks parse_probe_output, read_probe_report and read_rotate_tag against hand-written ffprobe
 * JSON. Each table case pairs a label and a document with a complete expected ProbeReport, built
 * from report() plus helpers that each change one field. Because whole reports are compared, a
 * case fails on any field read wrongly, not only on the one its label names. The string builders
 * stream, streams, sized, cover and clip assemble stream objects for the documents.
 */
#include "media/probe_report.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vidora {
namespace {

using nlohmann::json;

TEST(ParseProbeOutput, NullUnlessTheWholeOutputIsOneJsonValue) {
  EXPECT_EQ(parse_probe_output("  {\"streams\":[]}\n"), json::parse(R"({"streams":[]})"));
  // None of these outputs is exactly one valid JSON value: empty, unfinished, trailing text, two
  // values, plain words, and a string holding a byte that is not valid UTF-8, which the parser
  // rejects.
  for (const char* output :
       {"", "{", "{\"streams\":[]} trailing", "{} {}", "not json", "{\"a\":\"\xFF\"}"}) {
    EXPECT_TRUE(parse_probe_output(output).is_null()) << output;
  }
}

// A report with the defaults except for what the case changes.
ProbeReport report(std::uint32_t width, std::uint32_t height, double fps) {
  // Starts from ProbeReport's member defaults, so every field other than width, height and fps
  // keeps its initial value.
  ProbeReport r;
  r.width = width;
  r.height = height;
  r.fps = fps;
  return r;
}
// This helper and the ones below each return a copy with one field changed, so they nest, as in
// with_audio(picked(kDefaults, kNoVideoStream)).
ProbeReport with_audio(ProbeReport r) {
  r.has_audio = true;
  return r;
}
ProbeReport with_hdr(ProbeReport r) {
  r.is_hdr = true;
  return r;
}
ProbeReport rotated(ProbeReport r, std::int64_t rotation) {
  r.rotation = rotation;
  return r;
}
ProbeReport lasting(ProbeReport r, double seconds) {
  r.duration_sec = seconds;
  return r;
}
// A report of a file with several picture streams, naming the one read.
ProbeReport picked(ProbeReport r, std::int64_t index) {
  r.video_stream = index;
  return r;
}

struct ReportCase {
  const char* label;
  std::string document;
  ProbeReport expected;
};

// Equal to ProbeReport's member initializers; read_probe_report gives exactly this for a document
// that provides nothing.
const ProbeReport kDefaults = report(1920, 1080, 30.0);

TEST(ReadProbeReport, StreamsAndFormat) {
  // Worked cases: 30000/1001 is 29.97002997002997; 4294967297 is 2^32 + 1, so its low 32 bits are
  // 1. The HDR flag is never cleared, so a later bt709 stream keeps it set. With two video streams
  // and no cover, the second's list position 1 becomes video_stream.
  const std::vector<ReportCase> cases = {
      {"empty object", "{}", kDefaults},
      {"streams not an array", R"({"streams":{"codec_type":"video","width":640}})", kDefaults},
      {"one video stream",
       R"({"streams":[{"codec_type":"video","width":640,"height":360,"avg_frame_rate":"25/1"}],
           "format":{"duration":"12.345000"}})",
       lasting(report(640, 360, 25.0), 12.345)},
      {"audio only", R"({"streams":[{"codec_type":"audio"}]})", with_audio(kDefaults)},
      {"video then audio",
       R"({"streams":[{"codec_type":"video","width":64,"height":48,"avg_frame_rate":"30/1"},
                      {"codec_type":"audio","width":1,"height":1}]})",
       with_audio(report(64, 48, 30.0))},
      {"other stream kinds skipped",
       R"({"streams":[{"codec_type":"subtitle","width":1,"height":1},{"codec_type":1},{"width":2}]})",
       kDefaults},
      {"average rate unusable, real rate taken",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"30000/1001"}]})",
       report(1920, 1080, 29.97002997002997)},
      {"both rates unusable",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"0/0","r_frame_rate":"N/A"}]})",
       kDefaults},
      {"negative and non-text rates refused",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"-30/1","r_frame_rate":60}]})",
       kDefaults},
      {"infinite rate refused",
       R"({"streams":[{"codec_type":"video","avg_frame_rate":"inf","r_frame_rate":"50"}]})",
       report(1920, 1080, 50.0)},
      {"last video stream wins, its missing size brings the defaults back",
       R"({"streams":[{"codec_type":"video","width":640,"height":360,"avg_frame_rate":"25/1"},
                      {"codec_type":"video","avg_frame_rate":"50/1"}]})",
       picked(report(1920, 1080, 50.0), 1)},
      {"sizes of the wrong kind",
       R"({"streams":[{"codec_type":"video","width":1920.0,"height":-5}]})", kDefaults},
      {"size as text", R"({"streams":[{"codec_type":"video","width":"640","height":"360"}]})",
       kDefaults},
      {"size keeps its low 32 bits",
       R"({"streams":[{"codec_type":"video","width":4294967297,"height":0}]})", report(1, 0, 30.0)},
      {"HDR on the first of two streams",
       R"({"streams":[{"codec_type":"video","color_transfer":"smpte2084"},
                      {"codec_type":"video","color_transfer":"bt709"}]})",
       picked(with_hdr(kDefaults), 1)},
      {"HLG", R"({"streams":[{"codec_type":"video","color_transfer":"arib-std-b67"}]})",
       with_hdr(kDefaults)},
      {"transfer compared exactly",
       R"({"streams":[{"codec_type":"video","color_transfer":"SMPTE2084"}]})", kDefaults},
      {"HDR on an audio stream does not count",
       R"({"streams":[{"codec_type":"audio","color_transfer":"smpte2084"}]})",
       with_audio(kDefaults)},
      {"duration N/A", R"({"format":{"duration":"N/A"}})", kDefaults},
      {"duration as a number", R"({"format":{"duration":12.5}})", kDefaults},
      {"duration with spaces", R"({"format":{"duration":" 12.5"}})", kDefaults},
      {"infinite duration", R"({"format":{"duration":"inf"}})", kDefaults},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(read_probe_report(json::parse(c.document)), c.expected) << c.label;
  }
  // A null document, as parse_probe_output returns for unreadable output, gives the defaults.
  EXPECT_EQ(read_probe_report(json()), kDefaults);
}

// A 1920x1080 video stream with extra members appended after a comma, so a rotation that swaps the
// sizes shows up as 1080x1920.
std::string stream(const std::string& members) {
  return R"({"codec_type":"video","width":1920,"height":1080)" +
         (members.empty() ? "" : "," + members) + "}";
}
std::string streams(const std::string& list) { return R"({"streams":[)" + list + "]}"; }

TEST(ReadProbeReport, Rotation) {
  // Only ±90 and ±270 swap the sizes, so 180 and 450 stay upright while still reporting their
  // rotation. A stream's rotate tag reads as 0 unless it is a sign and digits, which lets its side
  // data decide. A nonzero rotation carries over and skips a later stream's side data.
  const ProbeReport upright = report(1920, 1080, 30.0);
  const ProbeReport portrait = report(1080, 1920, 30.0);
  const std::vector<ReportCase> cases = {
      {"rotate tag 90", streams(stream(R"("tags":{"rotate":"90"})")), rotated(portrait, 90)},
      {"rotate tag -270", streams(stream(R"("tags":{"rotate":"-270"})")), rotated(portrait, -270)},
      {"rotate tag +270", streams(stream(R"("tags":{"rotate":"+270"})")), rotated(portrait, 270)},
      {"rotate tag 180", streams(stream(R"("tags":{"rotate":"180"})")), rotated(upright, 180)},
      {"rotate tag 450", streams(stream(R"("tags":{"rotate":"450"})")), rotated(upright, 450)},
      {"rotate tag as a number is no text", streams(stream(R"("tags":{"rotate":90})")), upright},
      {"rotate tag with a space reads as 0, side data decides",
       streams(stream(R"("tags":{"rotate":"90 "},"side_data_list":[{"rotation":-90}])")),
       rotated(portrait, -90)},
      {"side data: the last integer wins",
       streams(stream(R"("side_data_list":[{"rotation":90},{"rotation":0}])")), upright},
      {"side data: fractions and texts skipped",
       streams(
           stream(R"("side_data_list":[{"rotation":90},{"rotation":180.0},{"rotation":"0"},{}])")),
       rotated(portrait, 90)},
      {"side data beyond the signed range skipped",
       streams(stream(R"("side_data_list":[{"rotation":-90},{"rotation":9223372036854775808}])")),
       rotated(portrait, -90)},
      {"side data not an array", streams(stream(R"("side_data_list":{"rotation":90})")), upright},
      {"a rotate tag outweighs side data",
       streams(stream(R"("tags":{"rotate":"180"},"side_data_list":[{"rotation":90}])")),
       rotated(upright, 180)},
      {"rotation carries over to a later stream without a tag",
       streams(stream(R"("tags":{"rotate":"90"})") + "," +
               stream(R"("side_data_list":[{"rotation":180}])")),
       picked(rotated(portrait, 90), 1)},
      {"a later tag of 0 lets that stream's side data decide",
       streams(stream(R"("tags":{"rotate":"90"})") + "," + stream(R"("tags":{"rotate":"0"})")),
       picked(upright, 1)},
      {"a later stream with side data when the rotation is still 0",
       streams(stream("") + "," + stream(R"("side_data_list":[{"rotation":270}])")),
       picked(rotated(portrait, 270), 1)},
      {"audio streams carry no rotation",
       streams(R"({"codec_type":"audio","tags":{"rotate":"90"}},)" + stream("")),
       with_audio(upright)},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(read_probe_report(json::parse(c.document)), c.expected) << c.label;
  }
}

// A report shown at `width` x `height` whose picture is decoded at
// `coded_width` x `coded_height`.
ProbeReport anamorphic(ProbeReport r, std::uint32_t coded_width, std::uint32_t coded_height) {
  r.coded_width = coded_width;
  r.coded_height = coded_height;
  return r;
}

// A video stream of the given decoded size, with extra members appended after a comma.
std::string sized(std::uint32_t width, std::uint32_t height, const std::string& members) {
  return R"({"codec_type":"video","width":)" + std::to_string(width) + R"(,"height":)" +
         std::to_string(height) + (members.empty() ? "" : "," + members) + "}";
}

// Worked widths: 1440 × 4/3 = 1920; 720 × 32/27 ≈ 853.3, expected as 854; 320 × 2 = 640; 1920 ×
// 3/4 = 1440. The default width 1920 × 4/3 = 2560. Each video stream resets the decoded sizes, so
// a later square stream clears an earlier anamorphic one.
TEST(ReadProbeReport, PixelAspect) {
  const std::vector<ReportCase> cases = {
      {"HDV", streams(sized(1440, 1080, R"("sample_aspect_ratio":"4:3")")),
       anamorphic(report(1920, 1080, 30.0), 1440, 1080)},
      {"DV widescreen", streams(sized(720, 480, R"("sample_aspect_ratio":"32:27")")),
       anamorphic(report(854, 480, 30.0), 720, 480)},
      {"pixels twice as wide as high", streams(sized(320, 240, R"("sample_aspect_ratio":"2:1")")),
       anamorphic(report(640, 240, 30.0), 320, 240)},
      {"pixels narrower than high", streams(sized(1920, 1080, R"("sample_aspect_ratio":"3:4")")),
       anamorphic(report(1440, 1080, 30.0), 1920, 1080)},
      // The aspect applies to the decoded picture; the rotation then swaps
      // both sizes.
      {"DV turned by 90 degrees",
       streams(sized(720, 480, R"("sample_aspect_ratio":"32:27","tags":{"rotate":"90"})")),
       rotated(anamorphic(report(480, 854, 30.0), 480, 720), 90)},
      {"HDV turned by 180 degrees",
       streams(sized(1440, 1080, R"("sample_aspect_ratio":"4:3","tags":{"rotate":"180"})")),
       rotated(anamorphic(report(1920, 1080, 30.0), 1440, 1080), 180)},
      // Square pixels and unknown aspects: the decoded size is the shown one.
      {"square", streams(sized(1921, 1079, R"("sample_aspect_ratio":"1:1")")),
       report(1921, 1079, 30.0)},
      {"unknown aspect", streams(sized(1440, 1080, R"("sample_aspect_ratio":"0:1")")),
       report(1440, 1080, 30.0)},
      {"not available", streams(sized(1440, 1080, R"("sample_aspect_ratio":"N/A")")),
       report(1440, 1080, 30.0)},
      {"aspect as a number", streams(sized(1440, 1080, R"("sample_aspect_ratio":1.333)")),
       report(1440, 1080, 30.0)},
      {"no aspect", streams(sized(1440, 1080, "")), report(1440, 1080, 30.0)},
      {"aspect on the default size",
       streams(R"({"codec_type":"video","sample_aspect_ratio":"4:3"})"),
       anamorphic(report(2560, 1080, 30.0), 1920, 1080)},
      // Like the size, the aspect is the last video stream's.
      {"last video stream's aspect wins",
       streams(sized(1440, 1080, R"("sample_aspect_ratio":"4:3")") + "," + sized(1280, 720, "")),
       picked(report(1280, 720, 30.0), 1)},
      {"an audio stream's aspect does not count",
       streams(sized(1440, 1080, "") + R"(,{"codec_type":"audio","sample_aspect_ratio":"4:3"})"),
       with_audio(report(1440, 1080, 30.0))},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(read_probe_report(json::parse(c.document)), c.expected) << c.label;
  }
}

// A cover as files written by apps carry it: one PNG picture with a nominal
// rate of 90000 frames per second.
std::string cover(const std::string& members) {
  return R"({"codec_type":"video","codec_name":"png","width":600,"height":600,)"
         R"("avg_frame_rate":"0/0","r_frame_rate":"90000/1","disposition":{"attached_pic":1})" +
         (members.empty() ? "" : "," + members) + "}";
}
// A 1280x720 clip with ffprobe's own index and attached_pic 0, so it is read as footage and the
// index given here becomes video_stream.
std::string clip(std::uint32_t index, const std::string& rate) {
  return R"({"index":)" + std::to_string(index) +
         R"(,"codec_type":"video","width":1280,"height":720,"avg_frame_rate":")" + rate +
         R"(","disposition":{"attached_pic":0}})";
}
constexpr char kAudio[] = R"({"codec_type":"audio"})";

TEST(ReadProbeReport, CoverPicturesAreNoVideo) {
  const ProbeReport clip30 = report(1280, 720, 30.0);
  // Where only covers are present, pictures are counted but no stream is read, so video_stream is
  // kNoVideoStream and everything else keeps its default. An attached_pic given as text is not an
  // integer, so that stream counts as footage; having no rate members, it falls back to 30.
  const std::vector<ReportCase> cases = {
      {"cover after the video", streams(clip(0, "30/1") + "," + cover("")), picked(clip30, 0)},
      {"cover before the video", streams(cover("") + "," + clip(1, "30/1")), picked(clip30, 1)},
      {"sound between them", streams(cover("") + "," + kAudio + "," + clip(2, "60000/1001")),
       with_audio(picked(report(1280, 720, 60000.0 / 1001.0), 2))},
      // Only a file with a choice to make names its stream.
      {"one video stream, no cover", streams(clip(0, "30/1")), clip30},
      {"only covers: no video", streams(std::string(kAudio) + "," + cover("") + "," + cover("")),
       with_audio(picked(kDefaults, kNoVideoStream))},
      // Nothing of a cover counts: not its transfer, rotation or fields.
      {"a cover's transfer, rotation and fields",
       streams(clip(0, "30/1") + "," +
               cover(R"("color_transfer":"smpte2084","tags":{"rotate":"90"},)"
                     R"("field_order":"tt","sample_aspect_ratio":"4:3")")),
       picked(clip30, 0)},
      {"attached_pic 0 is a video stream", streams(clip(0, "30/1") + "," + clip(1, "25/1")),
       picked(report(1280, 720, 25.0), 1)},
      {"attached_pic as text is no mark",
       streams(
           clip(0, "30/1") +
           R"(,{"codec_type":"video","width":64,"height":64,"disposition":{"attached_pic":"1"}})"),
       picked(report(64, 64, 30.0), 1)},
      // Without ffprobe's own numbers, a stream's place in the list is its
      // number.
      {"no index", streams(cover("") + "," + sized(1280, 720, "")), picked(clip30, 1)},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(read_probe_report(json::parse(c.document)), c.expected) << c.label;
  }
}

// Each single-stream case compares the whole report as well, so the field order changes nothing
// else. "unknown" is false here because stream() gives no codec_name, and only dvvideo turns an
// unknown order into fields.
TEST(ReadProbeReport, FieldOrderMarksInterlacedPictures) {
  const std::vector<std::pair<std::string, bool>> orders = {
      {R"("field_order":"tt")", true},
      {R"("field_order":"bb")", true},
      {R"("field_order":"tb")", true},
      {R"("field_order":"bt")", true},
      {R"("field_order":"progressive")", false},
      {R"("field_order":"unknown")", false},
      {R"("field_order":"TT")", false},
      {R"("field_order":1)", false},
      {"", false},
  };
  for (const auto& [member, interlaced] : orders) {
    const ProbeReport read = read_probe_report(json::parse(streams(stream(member))));
    EXPECT_EQ(read.interlaced, interlaced) << member;
    ProbeReport expected = report(1920, 1080, 30.0);
    expected.interlaced = interlaced;
    EXPECT_EQ(read, expected) << member;
  }
  // Like the size, the fields are the last video stream's.
  EXPECT_FALSE(read_probe_report(json::parse(streams(stream(R"("field_order":"tt")") + "," +
                                                     stream(R"("field_order":"progressive")"))))
                   .interlaced);
  // A later progressive stream clears the first's fields, and a later "bb" stream sets them.
  EXPECT_TRUE(read_probe_report(json::parse(streams(stream(R"("field_order":"progressive")") + "," +
                                                    stream(R"("field_order":"bb")"))))
                  .interlaced);
}

// ffprobe leaves the field order of DV unknown, or gives none; its pictures
// of 480, 576 and 1080 lines hold two fields all the same.
TEST(ReadProbeReport, DvHasFieldsAtItsInterlacedHeights) {
  // One DV row: the codec name (empty leaves codec_name out), the size members, the field order
  // member (empty leaves it out) and the expected interlaced flag.
  struct DvCase {
    const char* codec;
    const char* size;   // the stream's "width" and "height" members
    const char* order;  // its "field_order" member, or nothing
    bool interlaced;
  };
  // A height given as text reads as 0 in dv_fields and so matches no DV mode. The codec name is
  // compared exactly, so "DVVIDEO" and an absent name are not DV.
  const std::vector<DvCase> cases = {
      {"dvvideo", R"("width":720,"height":576)", "", true},
      {"dvvideo", R"("width":720,"height":576)", R"("field_order":"unknown")", true},
      {"dvvideo", R"("width":720,"height":480)", "", true},
      {"dvvideo", R"("width":720,"height":480)", R"("field_order":"unknown")", true},
      {"dvvideo", R"("width":1440,"height":1080)", R"("field_order":"unknown")", true},
      {"dvvideo", R"("width":1280,"height":1080)", "", true},
      // Not text: no order given.
      {"dvvideo", R"("width":720,"height":576)", R"("field_order":1)", true},
      // What ffprobe does say holds.
      {"dvvideo", R"("width":720,"height":576)", R"("field_order":"progressive")", false},
      {"dvvideo", R"("width":720,"height":576)", R"("field_order":"tt")", true},
      {"dvvideo", R"("width":1440,"height":1080)", R"("field_order":"progressive")", false},
      // DVCPRO HD's 720 lines are progressive; other heights are no DV mode.
      {"dvvideo", R"("width":960,"height":720)", "", false},
      {"dvvideo", R"("width":720,"height":578)", "", false},
      {"dvvideo", R"("width":720)", "", false},
      {"dvvideo", R"("width":720,"height":"576")", "", false},
      // Other codecs of the same sizes, whose order ffprobe leaves unknown
      // too, are progressive unless it says otherwise.
      {"mjpeg", R"("width":720,"height":576)", "", false},
      {"mjpeg", R"("width":640,"height":480)", R"("field_order":"unknown")", false},
      {"mpeg4", R"("width":720,"height":480)", R"("field_order":"unknown")", false},
      {"h264", R"("width":1920,"height":1080)", R"("field_order":"unknown")", false},
      {"DVVIDEO", R"("width":720,"height":576)", "", false},
      {"", R"("width":720,"height":576)", "", false},
  };
  for (const DvCase& c : cases) {
    std::string members = std::string(R"({"codec_type":"video",)") + c.size;
    // An empty codec or order string has a NUL as its first character, so the member is left out
    // of the stream.
    if (*c.codec != 0) members += fmt::format(R"(,"codec_name":"{}")", c.codec);
    if (*c.order != 0) members += fmt::format(",{}", c.order);
    const std::string document = streams(members + "}");
    EXPECT_EQ(read_probe_report(json::parse(document)).interlaced, c.interlaced) << document;
  }
  // The lines counted are the decoded ones, before a rotation turns them.
  const ProbeReport turned = read_probe_report(json::parse(
      streams(R"({"codec_type":"video","codec_name":"dvvideo","width":720,"height":576,)"
              R"("tags":{"rotate":"90"}})")));
  // The rotation swaps the displayed size to 576x720, but dv_fields reads the stream's own
  // "height" of 576, which matches a DV mode.
  EXPECT_EQ((std::pair{turned.width, turned.height}), (std::pair{576u, 720u}));
  EXPECT_TRUE(turned.interlaced);
}

TEST(ReadRotateTag, SignAndDigitsOnly) {
  EXPECT_EQ(read_rotate_tag("90"), 90);
  EXPECT_EQ(read_rotate_tag("-90"), -90);
  EXPECT_EQ(read_rotate_tag("+90"), 90);
  // Each of these reads as 0: empty text, a lone sign, spaces, a decimal point, words, and a value
  // beyond the signed 64-bit range.
  for (const char* text : {"", "-", "90 ", " 90", "90.0", "ninety", "99999999999999999999"}) {
    EXPECT_EQ(read_rotate_tag(text), 0) << text;
  }
}

}  // namespace
}  // namespace vidora
