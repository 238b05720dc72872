#include "update/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidora::update {
namespace {

TEST(DecodeBase64, DecodesPaddedAndUnpaddedText) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"Zg==", "f"},
      {"Zg", "f"},
      {"Zm8=", "fo"},
      {"Zm8", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"Zm9vYg", "foob"},
      {"AP+/gA==", std::string("\x00\xff\xbf\x80", 4)},
      {"+/+/", "\xfb\xff\xbf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_base64(c.text), std::optional<std::string>(c.bytes)) << c.text;
  }
}

TEST(DecodeBase64, RefusesAnyCharacterOutOfPlace) {
  const char* texts[] = {
      "Z",         // a last group of one character holds no whole byte
      "Zm9vY",     // likewise after whole groups
      "Zh==",      // left-over bits that are not zero
      "Zm9=",      // likewise with two characters of the last group
      "Zg=",       // padding too short
      "Zg===",     // padding too long
      "Zm8==",     // padding where the group needs one
      "Zm9v====",  // a group of padding alone
      "Zg==Zg==",  // text after the padding
      "Zm9v\n",    // a line break
      " Zm9v",     // a space
      "Zm-v",      // the URL-safe alphabet
      "Zm_v",
      "Zm9v\xc3\xa9",  // a character beyond ASCII
  };
  for (const char* text : texts) {
    EXPECT_EQ(decode_base64(text), std::nullopt) << text;
  }
  EXPECT_EQ(decode_base64(std::string_view("Zm\0v", 4)), std::nullopt) << "a NUL";
}

}  // namespace
}  // namespace vidora::update
