// Which requests the media server answers, and the origin it grants, over
// real sockets.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running_media_server.h"
#include "stream/media_connection.h"
#include "test_support.h"

namespace vidora {
namespace {

constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kPageOrigin = "http://page.localhost";

class MediaServerAccessTest : public ::testing::Test {
 protected:
  MediaServerAccessTest() {
    testing::write_file(dir_ / "clip.mp4", "0123456789");
    server_.registry().insert("v0001", dir_ / "clip.mp4");
  }

  std::string request(std::string_view method, std::string_view headers) {
    return server_.exchange(fmt::format("{} /video/v0001 HTTP/1.1\r\n{}\r\n", method, headers));
  }

  testing::TempDir dir_;
  testing::RunningMediaServer server_{{"app://localhost", std::string(kPageOrigin)}};
};

TEST_F(MediaServerAccessTest, ServesOnlyRequestsForTheServerItself) {
  const std::string port = std::to_string(server_.port());
  const std::string served =
      "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 10\r\n"
      "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n0123456789";
  struct HostCase {
    std::string headers;
    bool served;
  };
  const std::string host_line = server_.host_line();
  const std::vector<HostCase> cases = {
      {"", false},
      {"Host: 127.0.0.1:" + port + "\r\n", true},
      {"host:localhost:" + port + "\r\n", true},
      {"HOST:  LOCALHOST:" + port + " \r\n", true},
      {"Host: evil.example:" + port + "\r\n", false},
      {"Host: 127.0.0.1\r\n", false},
      {"Host: 127.0.0.1:1\r\n", false},
      {"Host: localhost.evil.example:" + port + "\r\n", false},
      {"Host:\r\n", false},
      {"Host: 127.0.0.1:" + port + "\r\nHost: evil.example\r\n", false},
      // Only a line whose name is exactly Host counts ...
      {host_line + "Host : evil.example\r\n", true},
      {host_line + "X-Forwarded-Host: evil.example\r\n", true},
      // ... and a request with none of them has no Host at all.
      {"Host : 127.0.0.1:" + port + "\r\n", false},
      {"X-Forwarded-Host: 127.0.0.1:" + port + "\r\n", false},
  };
  for (const HostCase& c : cases) {
    EXPECT_EQ(request("GET", c.headers), c.served ? served : std::string(kNotFound)) << c.headers;
  }
  // A foreign host learns nothing, not even the methods.
  EXPECT_EQ(request("OPTIONS", "Host: evil.example:" + port + "\r\n"), kNotFound);
  EXPECT_EQ(request("HEAD", "Host: evil.example:" + port + "\r\n"), kNotFound);
  // Nor does a request without Host.
  EXPECT_EQ(request("OPTIONS", ""), kNotFound);
}

TEST_F(MediaServerAccessTest, OnlyAHostLineWithinTheBytesReadCounts) {
  const std::string host_line = server_.host_line();
  // "GET /video/v0001?qqq… HTTP/1.1\r\n" with a query long enough that
  // the line ends `line_end` bytes into the request; the query is ignored
  // when the id is read.
  auto request_line_ending_at = [](std::size_t line_end) {
    std::string line = "GET /video/v0001?";
    line.append(line_end - line.size() - std::string_view(" HTTP/1.1\r\n").size(), 'q');
    return line + " HTTP/1.1\r\n";
  };
  const std::size_t limit = kRequestBufferBytes;
  struct BoundaryCase {
    std::string name;
    std::string request;
    bool served;
  };
  const std::vector<BoundaryCase> cases = {
      {"Host line ends at the limit", request_line_ending_at(limit - host_line.size()) + host_line,
       true},
      // The port loses its last digit.
      {"Host value cut by the limit",
       request_line_ending_at(limit - host_line.size() + 3) + host_line, false},
      {"Host name cut by the limit", request_line_ending_at(limit - 3) + host_line, false},
      {"Host line right after the limit", request_line_ending_at(limit) + host_line, false},
      // The request line itself is cut, its id still read.
      {"Host line far past the limit", request_line_ending_at(limit + 100) + host_line, false},
      // What lies beyond is not seen, a foreign Host line included.
      {"a foreign Host line past the limit",
       request_line_ending_at(limit - host_line.size()) + host_line + "Host: evil.example\r\n",
       true},
  };
  const std::string served =
      "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 10\r\n"
      "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n0123456789";
  for (const BoundaryCase& c : cases) {
    // Bytes the server never read make its close a reset.
    const std::string reply =
        server_.exchange(c.request + "\r\n", testing::PeerReset::kEndsTheReply);
    EXPECT_EQ(reply, c.served ? served : std::string(kNotFound)) << c.name;
  }
}

TEST_F(MediaServerAccessTest, GrantsThePagesOriginAndNoOther) {
  const std::string port = std::to_string(server_.port());
  const std::string granted = fmt::format("Access-Control-Allow-Origin: {}\r\n", kPageOrigin);
  auto with_origin = [&](std::string_view origin) {
    return fmt::format("Host: 127.0.0.1:{}\r\nOrigin: {}\r\n", port, origin);
  };
  EXPECT_EQ(request("GET", with_origin(kPageOrigin)),
            "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 10\r\n"
            "Accept-Ranges: bytes\r\n" +
                granted + "Connection: close\r\n\r\n0123456789");
  EXPECT_EQ(request("GET", with_origin(kPageOrigin) + "Range: bytes=2-3\r\n"),
            "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nContent-Length: 2\r\n"
            "Content-Range: bytes 2-3/10\r\nAccept-Ranges: bytes\r\n" +
                granted + "Connection: close\r\n\r\n23");
  const std::string options = "HTTP/1.1 204 No Content\r\n" + granted +
                              "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
                              "Access-Control-Allow-Headers: Range\r\n\r\n";
  EXPECT_EQ(options.size(), 146u - 32u + granted.size());
  EXPECT_EQ(request("OPTIONS", with_origin(kPageOrigin)), options);
  EXPECT_EQ(request("OPTIONS", server_.host_line() + "Origin: app://localhost\r\n"),
            "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: app://localhost\r\n"
            "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
            "Access-Control-Allow-Headers: Range\r\n\r\n");
  // The 404 never carries the line.
  EXPECT_EQ(
      server_.exchange(fmt::format("GET /video/nope HTTP/1.1\r\n{}\r\n", with_origin(kPageOrigin))),
      kNotFound);

  const std::string no_line =
      "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 10\r\n"
      "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n0123456789";
  for (std::string_view other : {"https://evil.example", "null", "*", "HTTP://PAGE.LOCALHOST",
                                 "http://page.localhost.evil.example", "http://page.localhost/"}) {
    EXPECT_EQ(request("GET", with_origin(other)), no_line) << other;
  }
  // The last Origin line is the request's origin.
  EXPECT_EQ(request("GET", with_origin(kPageOrigin) + "Origin: https://evil.example\r\n"), no_line);
}

}  // namespace
}  // namespace vidora
