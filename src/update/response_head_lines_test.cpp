// Heads put together from header lines as the library hands them over,
// including forms a loopback server cannot easily show (HTTP/2, interim
// heads, trailers).
#include "update/response_head_lines.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace vidora::update {
namespace {

// One parameterized case: the lines fed to take_line in order, then the expected is_final result
// and head fields.
struct HeadCase {
  const char* name;
  std::vector<std::string> lines;
  bool is_final;
  // Brace lists give status, reason and content length in the order the test compares them; {}
  // means no length.
  ResponseHead head;
};

// GoogleTest finds this overload through argument lookup and prints only the case name in failure
// messages instead of the raw struct.
void PrintTo(const HeadCase& c, std::ostream* out) { *out << c.name; }

class ResponseHeadLinesTest : public ::testing::TestWithParam<HeadCase> {};

TEST_P(ResponseHeadLinesTest, GivesTheHeadBeingReadAndWhetherItIsTheFinalOne) {
  const HeadCase& c = GetParam();
  ResponseHeadLines lines;
  // All lines go through one collector, so each later status line must reset whatever the earlier
  // heads set.
  for (const std::string& line : c.lines) lines.take_line(line);
  EXPECT_EQ(lines.is_final(), c.is_final);
  EXPECT_EQ(lines.head().status, c.head.status);
  EXPECT_EQ(lines.head().reason, c.head.reason);
  EXPECT_EQ(lines.head().content_length, c.head.content_length);
}

// Cases cover HTTP/2 heads without a reason, interim heads, and redirects with and without a
// usable Location. They also cover trailers after a chunked head, a length with trailing letters,
// LF-only line ends and an empty collector.
INSTANTIATE_TEST_SUITE_P(
    Heads, ResponseHeadLinesTest,
    ::testing::Values(
        HeadCase{"PlainHead",
                 {"HTTP/1.1 200 OK\r\n", "Content-Length: 3500\r\n", "\r\n"},
                 true,
                 {200, "OK", 3500}},
        HeadCase{"HttpTwoHasNoReason",
                 {"HTTP/2 200 \r\n", "content-length: 12\r\n", "\r\n"},
                 true,
                 {200, "", 12}},
        HeadCase{"StatusWithoutReason", {"HTTP/1.1 404\r\n", "\r\n"}, true, {404, "", {}}},
        HeadCase{"ReasonOfSeveralWords",
                 {"HTTP/1.0 500 Internal Server Error\r\n", "\r\n"},
                 true,
                 {500, "Internal Server Error", {}}},
        HeadCase{
            "NotEndedYet", {"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n"}, false, {200, "OK", 3}},
        HeadCase{"InterimHeadIsNotFinal",
                 {"HTTP/1.1 100 Continue\r\n", "\r\n"},
                 false,
                 {100, "Continue", {}}},
        HeadCase{"HeadAfterAnInterimOne",
                 {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 204 No Content\r\n", "\r\n"},
                 true,
                 {204, "No Content", {}}},
        HeadCase{"RedirectWithLocationIsFollowed",
                 {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "Content-Length: 5\r\n", "\r\n"},
                 false,
                 {302, "Found", 5}},
        // The redirect's length must not stick to the head that follows it.
        HeadCase{"HeadAfterARedirect",
                 {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "Content-Length: 5\r\n", "\r\n",
                  "HTTP/1.1 200 OK\r\n", "\r\n"},
                 true,
                 {200, "OK", {}}},
        HeadCase{"RedirectStatusWithoutLocationIsFinal",
                 {"HTTP/1.1 304 Not Modified\r\n", "\r\n"},
                 true,
                 {304, "Not Modified", {}}},
        HeadCase{"EmptyLocationIsNotFollowed",
                 {"HTTP/1.1 302 Found\r\n", "Location:   \r\n", "\r\n"},
                 true,
                 {302, "Found", {}}},
        HeadCase{"TrailersChangeNothing",
                 {"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n",
                  "Content-Length: 99\r\n", "\r\n"},
                 true,
                 {200, "OK", {}}},
        HeadCase{"LengthThatIsNotAWholeNumber",
                 {"HTTP/1.1 200 OK\r\n", "Content-Length: 12abc\r\n", "\r\n"},
                 true,
                 {200, "OK", {}}},
        HeadCase{"LineEndsWithoutCarriageReturn",
                 {"HTTP/1.1 200 OK\n", "Content-Length:7\n", "\n"},
                 true,
                 {200, "OK", 7}},
        HeadCase{"NothingYet", {}, false, {}}),
    [](const ::testing::TestParamInfo<HeadCase>& param_info) {
      // The name field becomes the test's suffix, so names must be unique and made only of
      // letters, digits or underscores.
      return std::string(param_info.param.name);
    });

// The field name matches in lower case, and the value loses its surrounding spaces but keeps
// everything inside them.
TEST(ResponseHeadLinesLocationTest, KeepsTheLocationOfTheHeadBeingReadOnly) {
  ResponseHeadLines lines;
  for (const char* line : {"HTTP/1.1 302 Found\r\n", "location:  ../b/final?x=1 \r\n", "\r\n"}) {
    lines.take_line(line);
  }
  EXPECT_EQ(lines.location(), "../b/final?x=1");
  // A 302 with a non-empty Location is a redirect to be followed, so it is not final.
  EXPECT_FALSE(lines.is_final());
  // The next head starts without one: a stale Location must not send the
  // final answer elsewhere.
  for (const char* line : {"HTTP/1.1 301 Moved Permanently\r\n", "Content-Length: 0\r\n", "\r\n"}) {
    lines.take_line(line);
  }
  // The 301 status line cleared the earlier Location, and with no new one this 3xx head counts as
  // final.
  EXPECT_EQ(lines.location(), "");
  EXPECT_TRUE(lines.is_final());
}

// Checks malformed_length and chunked, which the parameterized cases never compare.
TEST(ResponseHeadLinesFramingTest, TellsALengthThatIsNoNumberAndAChunkedBody) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::optional<std::string> malformed_length;
    bool chunked;
  };
  // Lines are written without line ends, and the empty string is the blank line that ends the
  // head. "digits beyond any number" is not malformed because it is all digits. "chunked not last"
  // ends in gzip, so the body is not chunked. The last case shows that a new status line clears
  // both flags set by the redirect.
  const Case cases[] = {
      {"a whole number", {"HTTP/1.1 200 OK", "Content-Length: 3500", ""}, std::nullopt, false},
      {"digits beyond any number",
       {"HTTP/1.1 200 OK", "Content-Length: 99999999999999999999", ""},
       std::nullopt,
       false},
      {"no length", {"HTTP/1.1 200 OK", ""}, std::nullopt, false},
      {"negative", {"HTTP/1.1 200 OK", "Content-Length: -1", ""}, "-1", false},
      {"empty", {"HTTP/1.1 200 OK", "Content-Length:", ""}, "", false},
      {"hexadecimal", {"HTTP/1.1 200 OK", "Content-Length: 0x64", ""}, "0x64", false},
      {"with an exponent", {"HTTP/1.1 200 OK", "Content-Length: 1e2", ""}, "1e2", false},
      {"chunked beside a bad length",
       {"HTTP/1.1 200 OK", "Transfer-Encoding: gzip, Chunked", "Content-Length: -1", ""},
       "-1",
       true},
      {"chunked not last",
       {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked, gzip", ""},
       std::nullopt,
       false},
      // What a redirect said must not stick to the head that follows it.
      {"after a redirect that had both",
       {"HTTP/1.1 302 Found", "Location: /next", "Transfer-Encoding: chunked", "Content-Length: x",
        "", "HTTP/1.1 200 OK", "Content-Length: 2", ""},
       std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure reported during this iteration.
    SCOPED_TRACE(c.name);
    ResponseHeadLines lines;
    // Appends CRLF so each case goes through the same trimming as real header lines.
    for (const std::string& line : c.lines) lines.take_line(line + "\r\n");
    EXPECT_EQ(lines.malformed_length(), c.malformed_length);
    EXPECT_EQ(lines.chunked(), c.chunked);
  }
}

// Input text and the expected value, with nothing meaning the text is refused.
struct NumberCase {
  const char* text;
  std::optional<std::uint64_t> value;
};

TEST(ParseWholeNumberTest, AcceptsOnlyUnsignedDecimalsThatFit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Covers the exact 64-bit maximum and one past it, as well as surrounding spaces and tabs and
  // leading zeros, which are accepted. Empty or blank text, signs, inner spaces, trailing letters,
  // decimal points and hex prefixes are all refused.
  const NumberCase cases[] = {
      {"0", 0},
      {"3500", 3500},
      {" \t42 ", 42},
      {"007", 7},
      {"18446744073709551615", kMax},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1 2", std::nullopt},
      {"12abc", std::nullopt},
      {"1.5", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    // Quotes the input in the failure message so that empty and blank texts are distinguishable.
    EXPECT_EQ(parse_whole_number(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace vidora::update
