#include "stream/media_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidora {
namespace {

struct RequestLineCase {
  std::string bytes;
  std::string method;
  std::string target;
};

TEST(ParseMediaRequest, SplitsTheRequestLineAtWhiteSpace) {
  const std::vector<RequestLineCase> cases = {
      {"GET /video/v0001 HTTP/1.1\r\n\r\n", "GET", "/video/v0001"},
      {"HEAD /video/v0001 HTTP/1.1\n", "HEAD", "/video/v0001"},
      {"get /x", "get", "/x"},
      {"  POST\t\t/x   extra words\r\n", "POST", "/x"},
      {"OPTIONS\r\n", "OPTIONS", "/"},
      {"OPTIONS", "OPTIONS", "/"},
      {"\r\nGET /x HTTP/1.1\r\n", "GET", "/"},
      {"   \r\n", "GET", "/"},
      // Unicode white space separates words too (here U+00A0 and U+3000).
      {"GET\xC2\xA0/x\xE3\x80\x80HTTP/1.1", "GET", "/x"},
      // A CR that does not precede an LF is white space, not part of a word.
      {"GET /x\r", "GET", "/x"},
      // Invalid UTF-8 becomes U+FFFD before the split.
      {"GET /video/\xff\r\n", "GET", "/video/\xEF\xBF\xBD"},
  };
  for (const RequestLineCase& c : cases) {
    MediaRequest request = parse_media_request(c.bytes);
    EXPECT_EQ(request.method, c.method) << c.bytes;
    EXPECT_EQ(request.target, c.target) << c.bytes;
  }
}

struct HeaderCase {
  std::string headers;  // the lines after "GET /x HTTP/1.1\r\n"
  std::optional<std::string> range;
  std::vector<std::string> hosts;
  std::optional<std::string> origin;
};

TEST(ParseMediaRequest, FindsRangeHostAndOriginLines) {
  const std::vector<HeaderCase> cases = {
      {"\r\n", std::nullopt, {}, std::nullopt},
      {"Range: bytes=0-9\r\n\r\n", "bytes=0-9", {}, std::nullopt},
      {"RANGE: bytes=0-9\r\n", "bytes=0-9", {}, std::nullopt},
      {"range:bytes=0-9\n", "bytes=0-9", {}, std::nullopt},
      {"Range: \t bytes=0-9 \t\r\n", "bytes=0-9", {}, std::nullopt},
      {"Range:\r\n", "", {}, std::nullopt},
      // A space before the colon is not the header, nor a longer name.
      {"Range : bytes=0-9\r\n", std::nullopt, {}, std::nullopt},
      {"Ranges: bytes=0-9\r\n", std::nullopt, {}, std::nullopt},
      {"X-Range: bytes=0-9\r\n", std::nullopt, {}, std::nullopt},
      // The later line decides, and the blank line does not end the search.
      {"Range: bytes=0-9\r\nRange: bytes=5-6\r\n", "bytes=5-6", {}, std::nullopt},
      {"Range: bytes=0-9\r\n\r\nrange: bytes=1-2", "bytes=1-2", {}, std::nullopt},
      // Every Host line is kept, in order; the last Origin line counts.
      {"Host: 127.0.0.1:80\r\n", std::nullopt, {"127.0.0.1:80"}, std::nullopt},
      {"HOST:a\r\nhost: b \r\n", std::nullopt, {"a", "b"}, std::nullopt},
      {"Hostname: a\r\n", std::nullopt, {}, std::nullopt},
      {"Origin: http://a\r\nORIGIN: http://b\r\n", std::nullopt, {}, "http://b"},
      {"Origin: null\r\nRange: bytes=1-\r\nHost: h\r\n", "bytes=1-", {"h"}, "null"},
  };
  for (const HeaderCase& c : cases) {
    MediaRequest request = parse_media_request("GET /x HTTP/1.1\r\n" + c.headers);
    EXPECT_EQ(request.range, c.range) << c.headers;
    EXPECT_EQ(request.hosts, c.hosts) << c.headers;
    EXPECT_EQ(request.origin, c.origin) << c.headers;
  }
}

TEST(ParseMediaRequest, TheRequestLineIsNeverAHeader) {
  MediaRequest request = parse_media_request("Range: bytes=0-9\r\nHost: h\r\n");
  EXPECT_EQ(request.method, "Range:");
  EXPECT_EQ(request.target, "bytes=0-9");
  EXPECT_EQ(request.range, std::nullopt);
  EXPECT_EQ(request.hosts, std::vector<std::string>{"h"});
}

struct TargetCase {
  std::string target;
  std::optional<std::string_view> id;
};

TEST(MediaIdFromTarget, TakesTheRestAfterVideoUpToTheQuery) {
  const std::vector<TargetCase> cases = {
      {"/video/v0001", "v0001"},
      {"/video/v0001_proxy", "v0001_proxy"},
      {"/video/v0001?t=1&x=2", "v0001"},
      {"/video/v0001?", "v0001"},
      {"/video/", ""},
      {"/video/?v0001", ""},
      {"/video/v0001/more", "v0001/more"},
      {"/video/v%300", "v%300"},
      {"/video", std::nullopt},
      {"/VIDEO/v0001", std::nullopt},
      {"/videos/v0001", std::nullopt},
      {"video/v0001", std::nullopt},
      {"//video/v0001", std::nullopt},
      {"/", std::nullopt},
      {"http://127.0.0.1/video/v0001", std::nullopt},
  };
  for (const TargetCase& c : cases) EXPECT_EQ(media_id_from_target(c.target), c.id) << c.target;
}

}  // namespace
}  // namespace vidora
