// The media server under clients that misbehave, fail or crowd in.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "poison_for_testing.h"
#include "running_media_server.h"
#include "stream/media_connection.h"
#include "test_support.h"

namespace vidora {
namespace {

using testing::read_until_closed;

std::string whole_reply(std::string_view content) {
  return fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: {}\r\nAccept-Ranges: bytes\r\n"
      "Connection: close\r\n\r\n{}",
      content.size(), content);
}

constexpr std::string_view kOptionsReply =
    "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Range\r\n\r\n";

class MediaServerRobustnessTest : public ::testing::Test {
 protected:
  MediaServerRobustnessTest() {
    testing::write_file(dir_ / "clip.mp4", content_);
    server_.registry().insert("v0001", dir_ / "clip.mp4");
  }

  // "GET {target} HTTP/1.1" with this server's Host line and nothing else.
  std::string plain_get(std::string_view target) const {
    return fmt::format("GET {} HTTP/1.1\r\n{}\r\n", target, server_.host_line());
  }

  testing::TempDir dir_;
  const std::string content_ = testing::patterned_content(1000);
  testing::RunningMediaServer server_;
};

TEST_F(MediaServerRobustnessTest, ASilentClientGetsNoReplyAndTheServerCarriesOn) {
  for (int i = 0; i < 3; ++i) {
    TcpStream silent = server_.connect();
  }
  // One client stays connected without a word while another is served.
  TcpStream idle = server_.connect();
  EXPECT_EQ(server_.exchange(plain_get("/video/v0001")), whole_reply(content_));
}

TEST_F(MediaServerRobustnessTest, ARangeInALaterSegmentIsNotSeen) {
  TcpStream stream = server_.connect();
  ASSERT_TRUE(stream.write_all("GET /video/v0001 HTTP/1.1\r\n" + server_.host_line()));
  // The whole reply arrives before the rest of the request is even sent.
  EXPECT_EQ(read_until_closed(stream), whole_reply(content_));
  (void)stream.write_all("Range: bytes=0-9\r\n\r\n");
}

TEST_F(MediaServerRobustnessTest, OnlyTheFirst4096BytesAreRead) {
  auto request_with_padding = [&](std::size_t request_size, std::string_view range_line) {
    std::string request = "GET /video/v0001 HTTP/1.1\r\n" + server_.host_line() + "X-Padding: ";
    request.append(request_size - request.size() - range_line.size() - 2, 'p');
    request += "\r\n";
    request += range_line;
    return request;
  };
  // A range line that ends exactly at the limit is seen ...
  std::string fits = request_with_padding(kRequestBufferBytes, "Range: bytes=0-9\r\n");
  ASSERT_EQ(fits.size(), kRequestBufferBytes);
  EXPECT_EQ(server_.exchange(fits).substr(0, 28), "HTTP/1.1 206 Partial Content");
  // ... only its start when it crosses it ("bytes=0-9" becomes "bytes=0-") ...
  std::string crossing = request_with_padding(kRequestBufferBytes + 3, "Range: bytes=0-9\r\n");
  // The server closes with request bytes it never read, which resets the
  // connection once its reply is out.
  const auto reset = testing::PeerReset::kEndsTheReply;
  EXPECT_NE(server_.exchange(crossing, reset).find("Content-Range: bytes 0-999/1000"),
            std::string::npos);
  // ... and not at all past it.
  std::string past = request_with_padding(kRequestBufferBytes, "\r\n") + "Range: bytes=0-9\r\n\r\n";
  EXPECT_EQ(server_.exchange(past, reset), whole_reply(content_));
}

TEST_F(MediaServerRobustnessTest, APoisonedRegistryGetsNoReplyButTheServerCarriesOn) {
  testing::poison(server_.registry());
  EXPECT_EQ(server_.exchange(plain_get("/video/v0001")), "");
  EXPECT_EQ(server_.exchange(plain_get("/video/unknown")), "");
  // The accept thread is still there: requests that need no lookup are
  // answered as before.
  EXPECT_EQ(server_.exchange("OPTIONS * HTTP/1.1\r\n" + server_.host_line() + "\r\n"),
            kOptionsReply);
  EXPECT_EQ(server_.exchange(plain_get("/")),
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  // Another server's registry is untouched.
  testing::RunningMediaServer other;
  other.registry().insert("v0001", dir_ / "clip.mp4");
  EXPECT_EQ(other.exchange("GET /video/v0001 HTTP/1.1\r\n" + other.host_line() + "\r\n"),
            whole_reply(content_));
}

TEST_F(MediaServerRobustnessTest, ServesManyClientsAtOnce) {
  constexpr std::size_t kClients = 32;
  constexpr std::size_t kSize = 1 << 20;
  const std::string big = testing::patterned_content(kSize);
  testing::write_file(dir_ / "big.mp4", big);
  server_.registry().insert("v0002", dir_ / "big.mp4");

  // Client i asks for its own stretch, some of them past several copy
  // buffers, and the last one for the whole file.
  std::vector<std::string> replies(kClients);
  std::vector<std::string> requests(kClients);
  std::vector<std::string> expected_bodies(kClients);
  for (std::size_t i = 0; i < kClients; ++i) {
    std::size_t start = i * (kSize / kClients) + i;
    std::size_t end = std::min(kSize - 1, start + (i + 1) * 9973);
    std::string range = i + 1 == kClients ? "" : fmt::format("Range: bytes={}-{}\r\n", start, end);
    requests[i] = fmt::format("GET /video/v0002 HTTP/1.1\r\n{}{}\r\n", server_.host_line(), range);
    expected_bodies[i] = i + 1 == kClients ? big : big.substr(start, end - start + 1);
  }
  {
    std::vector<std::jthread> clients;
    for (std::size_t i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] { replies[i] = server_.exchange(requests[i]); });
    }
  }
  for (std::size_t i = 0; i < kClients; ++i) {
    std::size_t body = replies[i].find("\r\n\r\n");
    ASSERT_NE(body, std::string::npos) << "client " << i;
    EXPECT_TRUE(replies[i].substr(body + 4) == expected_bodies[i]) << "client " << i;
    EXPECT_TRUE(replies[i].starts_with(i + 1 == kClients ? "HTTP/1.1 200 OK\r\n"
                                                         : "HTTP/1.1 206 Partial Content\r\n"))
        << "client " << i;
  }
}

}  // namespace
}  // namespace vidora
