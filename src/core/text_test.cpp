/*
 * Checks the text helpers against fixed tables. One shared case list drives both the lossy UTF-8
 * conversion and the validity test. Paths are checked with names that do and do not have a text
 * form on the running platform. Further tables cover white-space trimming, ASCII-only lowercasing
 * and the case-insensitive prefix test. Validity is judged against the lossy rows: an input is
 * valid exactly when conversion leaves it unchanged, and every conversion result must itself pass
 * the validity test.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/native_path.h"
#include "test_support.h"

namespace vidora {
namespace {

// Concatenated into the expected outputs once per replaced subpart, so the number of kR copies in
// an expectation equals the number of invalid subparts in that row's input.
const std::string kR = "\xEF\xBF\xBD";  // U+FFFD

// The name is streamed only into failure messages, to tell which row of the shared table went
// wrong.
struct LossyCase {
  std::string name;
  std::string input;
  std::string expected;
};

// Each maximal invalid subpart becomes exactly one U+FFFD.
const std::vector<LossyCase> kLossyCases = {
    {"empty", "", ""},
    {"ascii", "video.mp4", "video.mp4"},
    {"two-byte", "ação", "ação"},
    {"three-byte", "日本", "日本"},
    {"four-byte", "🎬", "🎬"},
    {"lone continuation", "a\x80z", "a" + kR + "z"},
    {"two continuations", "\x80\xBF", kR + kR},
    {"latin-1 byte", "caf\xE9.mp4", "caf" + kR + ".mp4"},
    {"invalid lead bytes", "\xF5\xFF\xFE", kR + kR + kR},
    {"overlong two-byte slash", "\xC0\xAF", kR + kR},
    {"overlong C1", "\xC1\xBF", kR + kR},
    {"overlong three-byte", "\xE0\x80\xAF", kR + kR + kR},
    {"overlong four-byte", "\xF0\x80\x80\xAF", kR + kR + kR + kR},
    {"surrogate high", "\xED\xA0\x80", kR + kR + kR},
    {"surrogate low", "\xED\xBF\xBF", kR + kR + kR},
    {"surrogate pair", "\xED\xA0\xBD\xED\xB3\xAC", kR + kR + kR + kR + kR + kR},
    {"above U+10FFFF", "\xF4\x90\x80\x80", kR + kR + kR + kR},
    {"largest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"truncated two-byte at end", "a\xC3", "a" + kR},
    {"truncated three-byte at end", "a\xE6\x97", "a" + kR},
    {"truncated four-byte at end", "a\xF0\x9F\x8E", "a" + kR},
    {"truncated three-byte before ascii", "\xE6\x97z", kR + "z"},
    {"truncated four-byte before ascii", "\xF0\x9F\x8Ez", kR + "z"},
    {"truncated then valid", "\xE6\x97\xC3\xA7", kR + "ç"},
    {"lead after lead", "\xC3\xC3\xA7", kR + "ç"},
    {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
};

// All rows run in one test; EXPECT_EQ does not stop the loop, so every failing row is reported
// under its own name.
TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  for (const LossyCase& c : kLossyCases) {
    EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.name;
  }
}

TEST(Utf8Lossy, ValidityAgreesWithLossyConversion) {
  for (const LossyCase& c : kLossyCases) {
    // A row is valid input exactly when its expectation equals its input: the "ascii" row maps to
    // itself and must be valid, while the "lone continuation" row changes and must not be.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.name;
    // Whatever the input, the result holds only well-formed sequences and replacement characters,
    // so it must always pass the validity test.
    EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.input))) << c.name;
  }
}

TEST(PathText, ValidAndInvalidNames) {
  // Spelled as UTF-8 text: a narrow literal would go through the code page.
  std::filesystem::path valid = path_from_utf8("/vídeos/日本/clip.mp4");
  // path_from_utf8 builds the path from UTF-8 on every platform, so both conversions must hand the
  // same text back unchanged.
  EXPECT_EQ(path_to_text(valid), "/vídeos/日本/clip.mp4");
  EXPECT_EQ(path_to_text_lossy(valid), "/vídeos/日本/clip.mp4");
  EXPECT_EQ(file_name_text(valid), "clip.mp4");
  // A trailing separator leaves an empty last component, which counts as no file name; the empty
  // path likewise has none.
  EXPECT_EQ(file_name_text("/videos/"), std::nullopt);
  EXPECT_EQ(file_name_text(""), std::nullopt);

  // Beyond the first plane: a surrogate pair in a Windows name.
  EXPECT_EQ(path_to_text(path_from_utf8("/clip \xF0\x9F\x8E\xAC.mp4")),
            "/clip \xF0\x9F\x8E\xAC.mp4");

  // A lone byte on POSIX, a lone surrogate on Windows.
  std::filesystem::path invalid = testing::name_without_text_form("/videos/caf", ".mp4");
  // The strict form refuses the whole path when any unit lacks a text form; the lossy form keeps
  // the rest and puts a single U+FFFD where that unit stood.
  EXPECT_EQ(path_to_text(invalid), std::nullopt);
  EXPECT_EQ(path_to_text_lossy(invalid), "/videos/caf" + kR + ".mp4");
  // Fails because the unreadable unit sits inside the last component, between "caf" and ".mp4".
  EXPECT_EQ(file_name_text(invalid), std::nullopt);
  // Only the last component matters for the file name.
  EXPECT_EQ(file_name_text(testing::name_without_text_form("/caf", "/clip.mp4")), "clip.mp4");
}

// No name field: a failing row prints its own input instead, in brackets.
struct TrimCase {
  std::string input;
  std::string expected;
};

TEST(Trim, AsciiAndUnicodeWhiteSpaceAtBothEnds) {
  // Rows cover empty and all-space input (both trimmed to empty), ASCII control white space,
  // multi-byte spaces at either end, white space inside that must stay, two invisible characters
  // that are not white space, and a final character that must not be cut.
  const std::vector<TrimCase> cases = {
      {"", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"\t\n\v\f\r abc \r\n", "abc"},
      {"a b", "a b"},
      {"   ", ""},
      {"\xC2\xA0"
       "abc"
       "\xC2\xA0",
       "abc"},  // no-break space
      {"\xE3\x80\x80"
       "abc",
       "abc"},  // ideographic space
      {"abc"
       "\xE2\x80\xA8",
       "abc"},  // line separator
      {"\xE2\x80\x83 \xC2\x85"
       "abc"
       "\xE2\x80\xAF",
       "abc"},  // em space, NEL, narrow nbsp
      {"\xE1\x9A\x80"
       "abc"
       "\xE2\x81\x9F",
       "abc"},  // ogham space, math space
      {"a\xC2\xA0"
       "b",
       "a\xC2\xA0"
       "b"},  // inside stays
      // Not white space: zero-width space and byte-order mark.
      {"\xE2\x80\x8B"
       "abc",
       "\xE2\x80\x8B"
       "abc"},
      {"\xEF\xBB\xBF"
       "abc",
       "\xEF\xBB\xBF"
       "abc"},
      // A character whose last byte looks like part of a space stays whole.
      {"abc"
       "\xE2\x82\xA0",
       "abc"
       "\xE2\x82\xA0"},
  };
  for (const TrimCase& c : cases) {
    // trim returns a view into c.input, copied into a string for the compare; the brackets make
    // leftover white space visible in the message.
    EXPECT_EQ(std::string(trim(c.input)), c.expected) << "[" << c.input << "]";
  }
}

// Bytes of multi-byte characters are never touched, so accented capitals stay capital while the
// ASCII letters beside them are lowered.
TEST(AsciiLower, OnlyTheLettersAToZChange) {
  // The punctuation sits right next to the letter ranges in ASCII: '@' before 'A', '[' after 'Z',
  // '`' before 'a', '{' after 'z'. An off-by-one range would change one of them.
  EXPECT_EQ(ascii_lower("ABCXYZ abcxyz 09 @[`{"), "abcxyz abcxyz 09 @[`{");
  EXPECT_EQ(ascii_lower("ÇÃÕ ÀÉ"), "ÇÃÕ ÀÉ");
  EXPECT_EQ(ascii_lower("Vídeo.MP4"), "vídeo.mp4");
  EXPECT_EQ(ascii_lower(""), "");
}

TEST(AsciiCaseInsensitivePrefix, Matches) {
  EXPECT_TRUE(starts_with_ascii_case_insensitive("HTTP/1.1 200", "http/"));
  EXPECT_TRUE(starts_with_ascii_case_insensitive("Range: bytes", "range:"));
  // An empty prefix matches any text.
  EXPECT_TRUE(starts_with_ascii_case_insensitive("x", ""));
  // A text shorter than the prefix never matches, even though every character it has agrees.
  EXPECT_FALSE(starts_with_ascii_case_insensitive("Ran", "range"));
  // Non-ASCII letters compare byte for byte, so the capital and small accented letter differ.
  EXPECT_FALSE(starts_with_ascii_case_insensitive("Ç", "ç"));
}

}  // namespace
}  // namespace vidora
