/*
 * Table tests of the two text searches; each row gives the input, the name and the expected text.
 * The rows pin down where these searches differ from an XML parser, such as matches inside
 * comments and values cut at a > character.
 */
#include "slow/xml_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidora {
namespace {

struct SearchCase {
  const char* label;
  std::string text;
  const char* name;
  std::optional<std::string> expected;
};

TEST(XmlFindElement, FindsTheFirstStartTagOfThatName) {
  // Tab, line break and the no-break-space sequence all start a tag, whatever trim drops as
  // leading white space decides this. A name with nothing after it, or with no > anywhere after
  // it, finds nothing, and a found tag never includes its >.
  const std::vector<SearchCase> cases = {
      {"attributes", R"(<a><VideoFrame captureFps="1" formatFps="2"/></a>)", "VideoFrame",
       R"(<VideoFrame captureFps="1" formatFps="2"/)"},
      {"longer name skipped", R"(<VideoFrameRate x="1"/><VideoFrame y="2">)", "VideoFrame",
       R"(<VideoFrame y="2")"},
      {"only the longer name", R"(<VideoFrameRate x="1"/>)", "VideoFrame", std::nullopt},
      {"directly closed", "<VideoFrame>", "VideoFrame", "<VideoFrame"},
      {"empty element", "<VideoFrame/>", "VideoFrame", "<VideoFrame/"},
      {"tab after the name", "<VideoFrame\tx=\"1\">", "VideoFrame", "<VideoFrame\tx=\"1\""},
      {"line break after the name", "<VideoFrame\nx>", "VideoFrame", "<VideoFrame\nx"},
      {"no-break space after the name", "<VideoFrame\xC2\xA0x>", "VideoFrame",
       "<VideoFrame\xC2\xA0x"},
      {"name ends the text", "<a><VideoFrame", "VideoFrame", std::nullopt},
      {"no closing bracket", "<VideoFrame x=\"1\"", "VideoFrame", std::nullopt},
      {"bracket inside a value ends the tag", R"(<VideoFrame x="a>b">)", "VideoFrame",
       R"(<VideoFrame x="a)"},
      {"first match wins", R"(<VideoFrame a="1"/><VideoFrame a="2"/>)", "VideoFrame",
       R"(<VideoFrame a="1"/)"},
      {"inside a comment still counts", R"(<!-- <VideoFrame a="c"/> --><VideoFrame a="2"/>)",
       "VideoFrame", R"(<VideoFrame a="c"/)"},
      {"letter case matters", "<videoframe a>", "VideoFrame", std::nullopt},
      {"absent", "<NonRealTimeMeta></NonRealTimeMeta>", "VideoFrame", std::nullopt},
  };
  for (const SearchCase& c : cases) {
    std::optional<std::string_view> found = xml_find_element(c.text, c.name);
    // The view is copied into an optional string so it compares with the expected value, keeping
    // an empty match apart from none.
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected) << c.label;
  }
}

TEST(XmlAttrValue, FindsAQuotedValueAfterAPlainSpace) {
  // Only a single plain space before the name and a double quote right after = are accepted;
  // references such as &#49; come back as written, and the first of two equal names wins.
  const std::vector<SearchCase> cases = {
      {"plain", R"(<VideoFrame captureFps="119.88p" formatFps="29.97p")", "captureFps", "119.88p"},
      {"second attribute", R"(<VideoFrame captureFps="119.88p" formatFps="29.97p")", "formatFps",
       "29.97p"},
      {"empty value", R"(<VideoFrame captureFps="")", "captureFps", ""},
      {"space before =", R"(<VideoFrame captureFps ="1")", "captureFps", std::nullopt},
      {"space after =", R"(<VideoFrame captureFps= "1")", "captureFps", std::nullopt},
      {"after a tab", "<VideoFrame\tcaptureFps=\"1\"", "captureFps", std::nullopt},
      {"after a line break", "<VideoFrame\ncaptureFps=\"1\"", "captureFps", std::nullopt},
      {"single quotes", "<VideoFrame captureFps='1'", "captureFps", std::nullopt},
      {"no closing quote", R"(<VideoFrame captureFps="1)", "captureFps", std::nullopt},
      {"longer name ending alike", R"(<VideoFrame xcaptureFps="9")", "captureFps", std::nullopt},
      {"references kept as written", R"(<VideoFrame captureFps="&#49;00")", "captureFps",
       "&#49;00"},
      {"first occurrence wins", R"(<X type="a" type="b")", "type", "a"},
      {"absent", "<VideoFrame", "captureFps", std::nullopt},
  };
  for (const SearchCase& c : cases) {
    std::optional<std::string_view> found = xml_attr_value(c.text, c.name);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected) << c.label;
  }
}

}  // namespace
}  // namespace vidora
