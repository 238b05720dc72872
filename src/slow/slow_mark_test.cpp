/*
 * Table test of has_slow_mark over hand-written ffprobe reports, each parsed with nlohmann::json
 * before the call; rows cover where the mark may sit, its letter case, and report shapes that must
 * be passed over.
 */
#include "slow/slow_mark.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora {
namespace {

using nlohmann::json;

struct MarkCase {
  const char* label;
  const char* document;
  bool marked;
};

TEST(HasSlowMark, SearchesTheFormatAndVideoStreamTextTags) {
  // Another hyphen character or percentage makes the text differ from the mark, so only its exact
  // spelling matches, in any letter case. A mark outside tags, used as a key, or held in a
  // non-string value is not found.
  const std::vector<MarkCase> cases = {
      {"format comment", R"({"format":{"tags":{"comment":"Vidora slow-motion 50%"}}})", true},
      {"upper case inside a longer comment",
       R"({"format":{"tags":{"comment":"EXPORTADO: VIDORA SLOW-MOTION 50% [ÉPICO]"}}})", true},
      {"mixed case under any key", R"({"format":{"tags":{"x-note":"vIdOrA sLoW-mOtIoN 50%"}}})",
       true},
      {"video stream title",
       R"({"streams":[{"codec_type":"audio"},{"codec_type":"video","tags":{"title":"Vidora slow-motion 50%"}}]})",
       true},
      {"audio stream only",
       R"({"streams":[{"codec_type":"audio","tags":{"title":"Vidora slow-motion 50%"}}]})", false},
      {"stream without a type", R"({"streams":[{"tags":{"title":"Vidora slow-motion 50%"}}]})",
       false},
      {"data stream",
       R"({"streams":[{"codec_type":"data","tags":{"c":"Vidora slow-motion 50%"}}]})", false},
      {"mark as a key, not a value", R"({"format":{"tags":{"Vidora slow-motion 50%":1}}})", false},
      {"values that are not text", R"({"format":{"tags":{"comment":["Vidora slow-motion 50%"]}}})",
       false},
      {"tags not an object", R"({"format":{"tags":"Vidora slow-motion 50%"}})", false},
      {"streams not an array",
       R"({"streams":{"codec_type":"video","tags":{"t":"Vidora slow-motion 50%"}}})", false},
      {"format value outside tags", R"({"format":{"comment":"Vidora slow-motion 50%"}})", false},
      {"other percentage", R"({"format":{"tags":{"comment":"Vidora slow-motion 25%"}}})", false},
      {"other hyphen",
       "{\"format\":{\"tags\":{\"comment\":\"Vidora slow\xE2\x80\x90motion 50%\"}}}", false},
      {"no tags", R"({"format":{},"streams":[{"codec_type":"video"}]})", false},
      {"not an object", "[1,2]", false},
  };
  for (const MarkCase& c : cases) {
    EXPECT_EQ(has_slow_mark(json::parse(c.document)), c.marked) << c.label;
  }
  // A default json value is null, not an object, and must give false.
  EXPECT_FALSE(has_slow_mark(json()));
}

}  // namespace
}  // namespace vidora
