// The media server over real sockets: what each request gets, byte for byte.
#include "stream/media_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running_media_server.h"
#include "test_support.h"

namespace vidora {
namespace {

// The exact 404 reply is 45 bytes. Unlike the replies that carry file bytes, it has no Connection,
// Accept-Ranges or origin line.
constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

// Expected 200 reply for `content` sent as `type`. Every test compares whole replies, so the
// header order here must match the server's byte for byte.
std::string whole(std::string_view type, std::string_view content) {
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Length: {}\r\nAccept-Ranges: bytes\r\n"
      "Connection: close\r\n\r\n{}",
      type, content.size(), content);
}

// Expected 206 reply for the inclusive range start..end, always as video/mp4. For example,
// part(content_, 100, 199) gives Content-Length 100, "bytes 100-199/1000" and the body
// content_.substr(100, 100).
std::string part(std::string_view content, std::size_t start, std::size_t end) {
  return fmt::format(
      "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nContent-Length: {}\r\n"
      "Content-Range: bytes {}-{}/{}\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n{}",
      end - start + 1, start, end, content.size(), content.substr(start, end - start + 1));
}

// A server with one 1,000-byte mp4 registered as v0001.
class MediaServerTest : public ::testing::Test {
 protected:
  // Each test starts with content_ on disk, registered under the id v0001.
  MediaServerTest() {
    testing::write_file(clip_, content_);
    server_.registry().insert("v0001", clip_);
  }

  // Puts the server's own Host line before `headers`, then the blank line, so every header passed
  // in must end in CRLF.
  std::string get(std::string_view target, std::string_view headers = "",
                  std::string_view method = "GET") {
    return server_.exchange(
        fmt::format("{} {} HTTP/1.1\r\n{}{}\r\n", method, target, server_.host_line(), headers));
  }

  // dir_ comes first because members are initialised in order: clip_ is built from it, and it is
  // destroyed only after server_.
  testing::TempDir dir_;
  std::filesystem::path clip_ = dir_ / "clip.mp4";
  const std::string content_ = testing::patterned_content(1000);
  testing::RunningMediaServer server_;
};

TEST_F(MediaServerTest, SendsTheWholeFileWith200) {
  EXPECT_EQ(get("/video/v0001"),
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: video/mp4\r\n"
            "Content-Length: 1000\r\n"
            "Accept-Ranges: bytes\r\n"
            "Connection: close\r\n"
            "\r\n" +
                content_);
}

TEST_F(MediaServerTest, SendsOneRangeWith206) {
  EXPECT_EQ(get("/video/v0001", "Range: bytes=100-199\r\n"),
            "HTTP/1.1 206 Partial Content\r\n"
            "Content-Type: video/mp4\r\n"
            "Content-Length: 100\r\n"
            "Content-Range: bytes 100-199/1000\r\n"
            "Accept-Ranges: bytes\r\n"
            "Connection: close\r\n"
            "\r\n" +
                content_.substr(100, 100));
}

// Cases with partial false leave start and end at zero, and the loop never reads them.
struct RangeReplyCase {
  std::string headers;
  bool partial;  // otherwise the whole file with 200
  std::size_t start = 0;
  std::size_t end = 0;
};

// "-100" is a suffix, the last 100 bytes, so 900-999. An end past the file is cut to 999. Of
// "0-10,20-30" only the first range is served.
TEST_F(MediaServerTest, AnswersRangeHeadersWith206OrTheWholeFile) {
  const std::vector<RangeReplyCase> cases = {
      {"Range: bytes=0-\r\n", true, 0, 999},
      {"Range: bytes=900-5000\r\n", true, 900, 999},
      {"Range: bytes=-100\r\n", true, 900, 999},
      {"Range: bytes=-5000\r\n", true, 0, 999},
      {"Range: bytes=0-10,20-30\r\n", true, 0, 10},
      {"Range: bytes= +5-+9 \r\n", true, 5, 9},
      {"RANGE: bytes=10-19\r\n", true, 10, 19},
      {"range:bytes=10-19\r\n", true, 10, 19},
      // The later of two lines decides, even past the blank line.
      {"Range: bytes=0-1\r\nRange: bytes=2-3\r\n", true, 2, 3},
      {"Range: bytes=0-1\r\nRange: bytes=abc\r\n", false},
      // Never 416: whatever yields no range gets the whole file.
      {"Range: bytes=-0\r\n", false},
      {"Range: bytes=-\r\n", false},
      {"Range: bytes=1000-\r\n", false},
      {"Range: bytes=500-100\r\n", false},
      {"Range: bytes=abc\r\n", false},
      {"Range: Bytes=0-10\r\n", false},
      {"Range: bytes=0-99999999999999999999\r\n", false},
      {"Range : bytes=0-10\r\n", false},
      {"X-Range: bytes=0-10\r\n", false},
  };
  // Cases sent one at a time on separate connections, since each connection carries one request.
  for (const RangeReplyCase& c : cases) {
    std::string expected =
        c.partial ? part(content_, c.start, c.end) : whole("video/mp4", content_);
    EXPECT_EQ(get("/video/v0001", c.headers), expected) << c.headers;
  }
}

// HEAD must give the GET head exactly: the expected text is the GET reply with its body cut off,
// 1000 bytes whole and 10 bytes for the range.
TEST_F(MediaServerTest, HeadSendsTheSameHeadWithoutBody) {
  std::string full = whole("video/mp4", content_);
  EXPECT_EQ(get("/video/v0001", "", "HEAD"), full.substr(0, full.size() - content_.size()));
  std::string ranged = part(content_, 10, 19);
  EXPECT_EQ(get("/video/v0001", "Range: bytes=10-19\r\n", "HEAD"),
            ranged.substr(0, ranged.size() - 10));
}

// Methods are matched case-sensitively, so lower-case "options" and "head" are served like any
// unknown method, as a GET with its range.
TEST_F(MediaServerTest, EveryOtherMethodIsServedAsGet) {
  for (std::string_view method : {"POST", "get", "head", "PUT", "DELETE", "options", "BREW"}) {
    EXPECT_EQ(get("/video/v0001", "Range: bytes=0-4\r\n", method), part(content_, 0, 4)) << method;
  }
}

TEST_F(MediaServerTest, OptionsGets204WhateverTheTarget) {
  const std::string expected =
      "HTTP/1.1 204 No Content\r\n"
      "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
      "Access-Control-Allow-Headers: Range\r\n"
      "\r\n";
  // Pins the 204 at 114 bytes, so any change to its header lines shows up here.
  EXPECT_EQ(expected.size(), 114u);
  // OPTIONS never looks at the target, so unknown ids and "*" get the same 204.
  for (std::string_view target : {"/video/v0001", "/video/unknown", "/", "*", "/elsewhere"}) {
    EXPECT_EQ(get(target, "", "OPTIONS"), expected) << target;
  }
  // A request line of one word; the target is then "/".
  EXPECT_EQ(server_.exchange("OPTIONS\r\n" + server_.host_line()), expected);
}

TEST_F(MediaServerTest, UnknownTargetsGet404) {
  EXPECT_EQ(kNotFound.size(), 45u);
  // Ids match exactly and case-sensitively: percent escapes are not decoded, and a trailing slash
  // or extra segment misses.
  for (std::string_view target :
       {"/", "/video/", "/video", "/video/v0002", "/video/V0001", "/VIDEO/v0001",
        "/video/v0001/more", "/video/v0001/", "/video/%760001", "/videos/v0001", "/video/?v0001"}) {
    EXPECT_EQ(get(target), kNotFound) << target;
  }
  // Without a request line's words the target is "/".
  EXPECT_EQ(server_.exchange("\r\n" + server_.host_line() + "\r\n"), kNotFound);
}

// The query is dropped before the id is looked up, even an empty "?", and the Range header still
// applies.
TEST_F(MediaServerTest, IgnoresTheQuery) {
  EXPECT_EQ(get("/video/v0001?t=12&x=%20"), whole("video/mp4", content_));
  EXPECT_EQ(get("/video/v0001?", "Range: bytes=1-2\r\n"), part(content_, 1, 2));
}

// Lines ending in a bare LF and a request line without "HTTP/1.1" still parse, with the range
// intact.
TEST_F(MediaServerTest, AcceptsBareLineFeedsAndAMissingVersion) {
  EXPECT_EQ(server_.exchange(fmt::format(
                "GET /video/v0001\nHost: 127.0.0.1:{}\nRange: bytes=3-4\n\n", server_.port())),
            part(content_, 3, 4));
}

// The id stays registered, yet the file is checked at request time, so a missing file gives 404.
TEST_F(MediaServerTest, ADeletedFileGets404) {
  std::filesystem::remove(clip_);
  EXPECT_EQ(get("/video/v0001"), kNotFound);
}

// A directory behind an id gets no bytes at all, for GET and HEAD alike: the connection just
// closes.
TEST_F(MediaServerTest, AFolderGetsNoReply) {
  std::filesystem::create_directory(dir_ / "folder.mp4");
  server_.registry().insert("v0002", dir_ / "folder.mp4");
  EXPECT_EQ(get("/video/v0002"), "");
  EXPECT_EQ(get("/video/v0002", "", "HEAD"), "");
}

// An empty file has no byte to range over, so each Range form falls back to a 200 with
// Content-Length 0. HEAD equals GET because there is no body to drop.
TEST_F(MediaServerTest, AnEmptyFileGets200WithNoBody) {
  testing::write_file(dir_ / "empty.mp4", "");
  server_.registry().insert("v0002", dir_ / "empty.mp4");
  const std::string expected = whole("video/mp4", "");
  for (std::string_view headers : {"", "Range: bytes=0-\r\n", "Range: bytes=-10\r\n"}) {
    EXPECT_EQ(get("/video/v0002", headers), expected) << headers;
    EXPECT_EQ(get("/video/v0002", headers, "HEAD"), expected) << headers;
  }
}

TEST_F(MediaServerTest, ServesTheFileAsItIsAtEachRequest) {
  EXPECT_EQ(get("/video/v0001"), whole("video/mp4", content_));
  testing::write_file(clip_, "shorter");
  EXPECT_EQ(get("/video/v0001"), whole("video/mp4", "shorter"));
  server_.registry().insert("v0001", dir_ / "other.mp4");
  EXPECT_EQ(get("/video/v0001"), kNotFound);
}

// Each file name doubles as its id. ".avi" and a name with no extension both get octet-stream.
TEST_F(MediaServerTest, TypesFollowTheExtensionInAnyCase) {
  const std::vector<std::pair<std::string, std::string_view>> files = {
      {"a.MOV", "video/quicktime"},
      {"b.Mkv", "video/x-matroska"},
      {"c.webm", "video/webm"},
      {"d.M4V", "video/mp4"},
      {"e.avi", "application/octet-stream"},
      {"f", "application/octet-stream"},
  };
  for (const auto& [name, type] : files) {
    testing::write_file(dir_ / name, "bytes");
    server_.registry().insert(name, dir_ / name);
    EXPECT_EQ(get("/video/" + name), whole(type, "bytes")) << name;
  }
}

}  // namespace
}  // namespace vidora
