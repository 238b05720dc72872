// The update client against scripted servers on real loopback sockets: what
// it sends, what its handlers see of each kind of answer, and how it names
// each kind of failure.
#include "update/http_client.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "concurrent_http_server.h"
#include "core/text.h"
#include "scripted_http_server.h"
#include "test_support.h"

namespace vidora::update {
namespace {

using testing::parse_received_request;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;

constexpr const char* kUserAgent = "Vidora/0.3.4";

// Builds a GET with no extra CA file and no body bound. Fields left out of the initializer, such
// as stall_time_limit, keep their defaults. Tests that need a bound or a stall limit set it on the
// returned value before calling fetch.
HttpRequest get_request(std::string url, std::string accept = "application/json") {
  return HttpRequest{.url = std::move(url),
                     .accept = std::move(accept),
                     .user_agent = kUserAgent,
                     .extra_ca_file = std::nullopt,
                     .max_body_bytes = std::nullopt};
}

// Everything one call showed to its handlers.
struct Fetched {
  // What http_get returned. On success it is the head the call ended with; on failure it is the
  // error text that the failure tests match by prefix.
  std::expected<ResponseHead, std::string> result;
  // Every head the head handler was given, in order. A final answer must leave exactly one here,
  // and a failure before any answer must leave none.
  std::vector<ResponseHead> heads;
  // Each piece the chunk handler received, kept apart so tests can count the calls and check that
  // none was empty, rather than only comparing the joined bytes.
  std::vector<std::string> chunks;
  // Set when a piece arrives while heads is still empty, which would mean body bytes were handed
  // on before the head.
  bool chunk_before_head = false;

  // Joins the pieces in arrival order; empty when the chunk handler was never called.
  [[nodiscard]] std::string body() const {
    std::string whole;
    for (const std::string& chunk : chunks) whole += chunk;
    return whole;
  }
};

// How fetch's head handler answers. Only kReadBody makes it return true, so kStop and kInvalid
// both tell the client to stop after the head.
enum class AtHead { kInvalid, kReadBody, kStop };

// Runs http_get with two handlers that record into one Fetched, by reference, and returns it
// whole. The caller can then check the result, the heads and the pieces together.
Fetched fetch(const HttpRequest& request, AtHead at_head = AtHead::kReadBody) {
  Fetched fetched;
  fetched.result = http_get(
      request,
      [&](const ResponseHead& head) {
        fetched.heads.push_back(head);
        return at_head == AtHead::kReadBody;
      },
      [&](std::string_view chunk) {
        // The head handler records before it returns, so any piece seen with no head recorded yet
        // reached the handlers out of order.
        if (fetched.heads.empty()) fetched.chunk_before_head = true;
        fetched.chunks.emplace_back(chunk);
      });
  return fetched;
}

// One piece of a chunked body.
std::string chunk_of(std::string_view data) {
  // Frames data as one chunk: its size in lowercase hex, CRLF, the data, CRLF. For example, "abc"
  // becomes "3\r\nabc\r\n", and a 1000-byte piece starts with "3e8\r\n". The last chunk
  // "0\r\n\r\n" is written separately by the tests.
  return fmt::format("{:x}\r\n{}\r\n", data.size(), data);
}

// True when the text holds neither CR nor LF. Error texts must pass this, so neither a header
// value with a line break nor a multi-line library message can leak into them.
bool is_one_line(const std::string& text) {
  return text.find_first_of("\r\n") == std::string::npos;
}

// A port on which nothing listens: the system gave it out a moment ago.
std::uint16_t unused_port() {
  // Port 0 lets the system choose a free port, which is read back. The listener goes out of scope
  // on return, so connecting to that port is refused. If binding fails, the EXPECT records it and
  // 0 is returned.
  auto listener = TcpListener::bind_loopback(0);
  EXPECT_TRUE(listener);
  return listener ? listener->local_port().value_or(0) : 0;
}

// Bytes of every value, in no short cycle.
std::string patterned_content(std::size_t size) {
  std::string content(size, '\0');
  // Traced values: byte 0 is 0, byte 1 is 7, and byte 251 is (1757 + 1) % 256 = 222. The i / 251
  // term shifts the sequence, so the pattern does not repeat every 256 bytes.
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return content;
}

// A function-local static, so the 3500 bytes are built once and shared by every case that cuts
// substrings from it.
const std::string& release_bytes() {
  static const std::string content = patterned_content(3500);
  return content;
}

// Checks the exact request line and header set for two accept values, including a target with a
// query string that must reach the server unaltered.
TEST(HttpGetTest, SendsAGetWithExactlyTheGivenAcceptAndUserAgent) {
  struct Case {
    const char* accept;
    const char* target;
  };
  const Case cases[] = {
      {"application/json", "/latest.json"},
      {"application/octet-stream", "/releases/Vidora_0.3.5_amd64.AppImage.tar.gz?mirror=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // A 204 with no body, so each call ends right after the head and the test only has to look at
    // what was sent.
    ScriptedHttpServer server({{"HTTP/1.1 204 No Content\r\n\r\n"}});
    Fetched fetched = fetch(get_request(server.url(c.target), c.accept));
    ASSERT_TRUE(fetched.result) << fetched.result.error();

    std::vector<std::string> requests = server.requests();
    // Exactly one request: the client neither retried nor sent a second request on the same
    // address.
    ASSERT_EQ(requests.size(), 1u);
    testing::ReceivedRequest request = parse_received_request(requests[0]);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, c.target);
    EXPECT_EQ(request.version, "HTTP/1.1");
    // values returns every value given under that name, so a vector of one value proves the header
    // was sent once and with that exact text.
    EXPECT_EQ(request.values("accept"), std::vector<std::string>{c.accept});
    EXPECT_EQ(request.values("user-agent"), std::vector<std::string>{kUserAgent});
    EXPECT_EQ(request.values("host"),
              std::vector<std::string>{fmt::format("127.0.0.1:{}", server.port())});
    std::multiset<std::string> names;
    for (const auto& [name, value] : request.headers) names.insert(name);
    // A multiset, so a duplicated header or any header beyond these three makes the comparison
    // fail.
    EXPECT_EQ(names, (std::multiset<std::string>{"accept", "host", "user-agent"}));
  }
}

TEST(HttpGetTest, TheLetterCaseOfTheSchemeDoesNotMatter) {
  ScriptedHttpServer server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  Fetched fetched =
      fetch(get_request(fmt::format("HTTP://127.0.0.1:{}/latest.json", server.port())));
  ASSERT_TRUE(fetched.result) << fetched.result.error();
  EXPECT_EQ(fetched.body(), "ok");
}

// One scripted reply and what the handlers must see of it. reply is the sequence of writes the
// server makes, head is the expected head, and body is the expected joined bytes.
struct ReplyCase {
  const char* name;
  ScriptedReply reply;
  ResponseHead head;
  std::string body;
  /// The fewest calls of the chunk handler the body must come in.
  std::size_t min_chunks;
  /// wine's WinHTTP refuses this reply, which Windows' own takes.
  bool refused_by_wine = false;
};

// Pieces that arrive close together come out of WinHTTP as one read, so a
// chunked body shows as few as one piece there; curl hands on each.
#ifdef _WIN32
constexpr std::size_t kPieces(std::size_t) { return 1; }
#else
// Off Windows the minimum is the number of pieces sent; for example, kPieces(3) makes
// ChunkedBodyPieceByPiece require at least three chunk calls.
constexpr std::size_t kPieces(std::size_t sent) { return sent; }
#endif

// Lets googletest print a case by its name instead of dumping the struct, whose strings can be
// thousands of bytes long.
void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class HttpGetReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(HttpGetReplyTest, ShowsTheHeadOnceAndThenTheWholeBody) {
  const ReplyCase& c = GetParam();
  // The skip only applies under wine; on other platforms every case runs.
  if (c.refused_by_wine && testing::running_under_wine()) {
    GTEST_SKIP() << "wine's WinHTTP refuses this reply";
  }
  ScriptedHttpServer server({c.reply});
  Fetched fetched = fetch(get_request(server.url("/latest.json")));
  ASSERT_TRUE(fetched.result) << fetched.result.error();
  // The returned head and the one head given to the handler must both equal the expected head,
  // which shows the handler was called exactly once.
  EXPECT_EQ(*fetched.result, c.head);
  EXPECT_EQ(fetched.heads, std::vector<ResponseHead>{c.head});
  EXPECT_FALSE(fetched.chunk_before_head);
  EXPECT_EQ(fetched.body(), c.body);
  EXPECT_GE(fetched.chunks.size(), c.min_chunks);
  // An empty body must produce no chunk calls at all, not one call with an empty piece.
  if (c.body.empty()) {
    EXPECT_TRUE(fetched.chunks.empty());
  }
  for (const std::string& chunk : fetched.chunks) EXPECT_FALSE(chunk.empty());
}

// Traced cases: 3500 bytes are announced and sent as 1000, 2000 and 500. A trailer's
// Content-Length of 99 must not change the head's length, which stays nullopt. A length too large
// for any number is dropped, so the body is read until the server closes. The 100 Continue head is
// never shown; only the 200 that follows is. A status with no reason gives an empty reason.
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpGetReplyTest,
    ::testing::Values(
        ReplyCase{
            "LengthAnnouncedBodyInThreeWrites",
            {"HTTP/1.1 200 OK\r\nContent-Length: 3500\r\n\r\n", release_bytes().substr(0, 1000),
             release_bytes().substr(1000, 2000), release_bytes().substr(3000)},
            {200, "OK", 3500},
            release_bytes(),
            1},
        // Every piece of a chunked body is handed on by itself, however the
        // pieces arrive: the body is not gathered first.
        ReplyCase{"ChunkedBodyPieceByPiece",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                   chunk_of(release_bytes().substr(0, 1000)),
                   chunk_of(release_bytes().substr(1000, 2000)),
                   chunk_of(release_bytes().substr(3000)), "0\r\n\r\n"},
                  {200, "OK", std::nullopt},
                  release_bytes(),
                  kPieces(3)},
        ReplyCase{"ChunkedBodyWithTrailer",
                  {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk_of("abc"),
                   chunk_of("def"), "0\r\nContent-Length: 99\r\nX-Digest: 1\r\n\r\n"},
                  {200, "OK", std::nullopt},
                  "abcdef",
                  kPieces(2)},
        ReplyCase{"BodyEndedByClosing",
                  {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "first ", "second"},
                  {200, "OK", std::nullopt},
                  "first second",
                  1},
        ReplyCase{"OldProtocolVersion",
                  {"HTTP/1.0 200 OK\r\n\r\n", "old"},
                  {200, "OK", std::nullopt},
                  "old",
                  1},
        ReplyCase{"NoContent", {"HTTP/1.1 204 No Content\r\n\r\n"}, {204, "No Content", {}}, "", 0},
        ReplyCase{
            "EmptyBody", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, {200, "OK", 0}, "", 0},
        ReplyCase{"NotFoundWithReason",
                  {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"},
                  {404, "Not Found", 9},
                  "not found",
                  1},
        ReplyCase{"StatusWithoutReason",
                  {"HTTP/1.1 503\r\nContent-Length: 4\r\n\r\nbusy"},
                  {503, "", 4},
                  "busy",
                  1,
                  /*refused_by_wine=*/true},
        ReplyCase{"LengthBeyondAnyNumber",
                  {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\n", "whole body"},
                  {200, "OK", std::nullopt},
                  "whole body",
                  1},
        ReplyCase{
            "InterimHeadFirst",
            {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
            {200, "OK", 2},
            "ok",
            1,
            /*refused_by_wine=*/true}),
    [](const ::testing::TestParamInfo<ReplyCase>& param_info) {
      // googletest appends this name to the test name, so the names must stay unique and contain
      // only letters, digits and underscores.
      return std::string(param_info.param.name);
    });

TEST(HttpGetTest, AHeadHandlerThatSaysNoEndsTheCallWithThatHead) {
  // 256 KiB is far more than one read, so a passing call shows that stopping at the head does not
  // wait for the rest of the body.
  std::string large_body(256 * 1024, 'x');
  struct Case {
    std::string reply;
    ResponseHead head;
  };
  // One case announces its length and expects it in the head. The other is ended by closing, so
  // its head carries no length.
  const Case cases[] = {
      {fmt::format("HTTP/1.1 404 Not Found\r\nContent-Length: {}\r\n\r\n{}", large_body.size(),
                   large_body),
       {404, "Not Found", large_body.size()}},
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + large_body, {200, "OK", std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head.status);
    ScriptedHttpServer server({{c.reply}});
    // kStop makes the head handler return false, so the call must end successfully with that head
    // and pass on no piece.
    Fetched fetched = fetch(get_request(server.url("/release")), AtHead::kStop);
    ASSERT_TRUE(fetched.result) << fetched.result.error();
    EXPECT_EQ(*fetched.result, c.head);
    EXPECT_EQ(fetched.heads.size(), 1u);
    EXPECT_TRUE(fetched.chunks.empty());
  }
}

// An exception thrown by either handler must come out of http_get as that exception, not be turned
// into an error result.
TEST(HttpGetTest, AnExceptionOfAHandlerLeavesTheCall) {
  ScriptedHttpServer head_server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  EXPECT_THROW((void)http_get(
                   get_request(head_server.url("/")),
                   [](const ResponseHead&) -> bool { throw std::runtime_error("head"); },
                   [](std::string_view) {}),
               std::runtime_error);

  ScriptedHttpServer body_server({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
  EXPECT_THROW((void)http_get(
                   get_request(body_server.url("/")), [](const ResponseHead&) { return true; },
                   [](std::string_view) { throw std::runtime_error("chunk"); }),
               std::runtime_error);
}

// Each of the five redirect statuses must be followed. Only the final head and body reach the
// handlers; the redirect's own "moved" body never does.
TEST(HttpGetRedirectTest, FollowsToTheFinalAnswerAndShowsOnlyIt) {
  const char* status_lines[] = {"301 Moved Permanently", "302 Found", "303 See Other",
                                "307 Temporary Redirect", "308 Permanent Redirect"};
  for (const char* status_line : status_lines) {
    SCOPED_TRACE(status_line);
    ScriptedHttpServer target({{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal"}});
    ScriptedHttpServer origin(
        {{fmt::format("HTTP/1.1 {}\r\nLocation: {}\r\nContent-Length: 5\r\n\r\nmoved", status_line,
                      target.url("/final"))}});
    // A non-default accept value is used so the test can check that it is carried over to the
    // followed request.
    Fetched fetched = fetch(get_request(origin.url("/latest.json"), "application/octet-stream"));
    ASSERT_TRUE(fetched.result) << fetched.result.error();
    EXPECT_EQ(fetched.heads, (std::vector<ResponseHead>{{200, "OK", 5}}));
    EXPECT_EQ(fetched.body(), "final");

    std::vector<std::string> requests = target.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The followed request goes to the Location's path, still as a GET, and keeps the same Accept
    // and User-Agent.
    testing::ReceivedRequest followed = parse_received_request(requests[0]);
    EXPECT_EQ(followed.method, "GET");
    EXPECT_EQ(followed.target, "/final");
    EXPECT_EQ(followed.values("accept"), std::vector<std::string>{"application/octet-stream"});
    EXPECT_EQ(followed.values("user-agent"), std::vector<std::string>{kUserAgent});
  }
}

// Traced: the Location "../b/final?x=1" is read against "/a/start". The base directory is /a/, and
// .. leaves /, so the second request targets "/b/final?x=1" on the same server, with the query
// kept.
TEST(HttpGetRedirectTest, ResolvesARelativeLocationAgainstTheAddressAsked) {
  ScriptedHttpServer server({
      {"HTTP/1.1 302 Found\r\nLocation: ../b/final?x=1\r\nContent-Length: 0\r\n"
       "Connection: close\r\n\r\n"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"},
  });
  Fetched fetched = fetch(get_request(server.url("/a/start")));
  ASSERT_TRUE(fetched.result) << fetched.result.error();
  EXPECT_EQ(fetched.body(), "done");
  std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(parse_received_request(requests[1]).target, "/b/final?x=1");
}

// With 10 redirects, the original request plus 10 follows make 11 requests and the 11th gets the
// 200. With 11 redirects, the 11th request gets a further redirect that is not followed, so the
// call fails and the scripted 200 is never asked for.
TEST(HttpGetRedirectTest, FollowsTenRedirectsButNotEleven) {
  struct Case {
    int redirects;
    bool answered;
    std::size_t requests;
  };
  const Case cases[] = {{10, true, 11}, {11, false, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirects);
    std::vector<ScriptedReply> script;
    for (int hop = 1; hop <= c.redirects; ++hop) {
      script.push_back(
          {fmt::format("HTTP/1.1 302 Found\r\nLocation: /hop{}\r\n"
                       "Content-Length: 0\r\nConnection: close\r\n\r\n",
                       hop)});
    }
    script.push_back({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"});
    ScriptedHttpServer server(std::move(script));
    Fetched fetched = fetch(get_request(server.url("/latest.json")));
    if (c.answered) {
      ASSERT_TRUE(fetched.result) << fetched.result.error();
      EXPECT_EQ(fetched.body(), "done");
    } else {
      ASSERT_FALSE(fetched.result);
      // Running out of redirects counts as a sending failure, and no head is shown to the
      // handlers.
      EXPECT_TRUE(fetched.result.error().starts_with("error sending request for url ("))
          << fetched.result.error();
      EXPECT_TRUE(fetched.heads.empty());
    }
    EXPECT_EQ(server.requests().size(), c.requests);
  }
}

TEST(HttpGetRedirectTest, ARedirectToAnotherSchemeIsNotFollowed) {
  // The ftp and gopher locations point at this server's port, so a request reaching it would show
  // up in its received requests.
  ScriptedHttpServer bystander({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno"}});
  const std::string locations[] = {"file:///etc/hosts",
                                   fmt::format("ftp://127.0.0.1:{}/release", bystander.port()),
                                   fmt::format("gopher://127.0.0.1:{}/", bystander.port())};
  for (const std::string& location : locations) {
    SCOPED_TRACE(location);
    ScriptedHttpServer server({{fmt::format(
        "HTTP/1.1 302 Found\r\nLocation: {}\r\nContent-Length: 0\r\n\r\n", location)}});
    Fetched fetched = fetch(get_request(server.url("/latest.json")));
    // A redirect to a non-http scheme fails the call instead of being followed, and none of its
    // heads or bytes reach the handlers.
    ASSERT_FALSE(fetched.result);
    EXPECT_TRUE(fetched.result.error().starts_with("error sending request for url ("))
        << fetched.result.error();
    EXPECT_TRUE(fetched.heads.empty());
    EXPECT_TRUE(fetched.chunks.empty());
  }
  EXPECT_TRUE(bystander.requests().empty());
}

// Each URL names the bystander's port. The exact error text ends in "unsupported scheme", and the
// bystander must receive nothing, so the scheme is refused before connecting.
TEST(HttpGetFailureTest, OtherSchemesAreRefusedBeforeAnyConnection) {
  ScriptedHttpServer bystander({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno"}});
  std::uint16_t port = bystander.port();
  const std::string urls[] = {
      fmt::format("ftp://127.0.0.1:{}/release", port), "file:///etc/hosts",
      fmt::format("gopher://127.0.0.1:{}/", port),     fmt::format("ws://127.0.0.1:{}/", port),
      fmt::format("telnet://127.0.0.1:{}", port),      fmt::format("vidora://127.0.0.1:{}/", port)};
  for (const std::string& url : urls) {
    Fetched fetched = fetch(get_request(url));
    ASSERT_FALSE(fetched.result) << url;
    EXPECT_EQ(fetched.result.error(),
              "error sending request for url (" + url + "): unsupported scheme");
    EXPECT_TRUE(fetched.heads.empty());
  }
  EXPECT_TRUE(bystander.requests().empty());
}

TEST(HttpGetFailureTest, AHeaderValueWithALineBreakIsNeverSent) {
  ScriptedHttpServer bystander({{"HTTP/1.1 204 No Content\r\n\r\n"}});
  HttpRequest agent = get_request(bystander.url("/latest.json"));
  // The user agent carries CR LF and the accept value carries a bare LF. Both would add a header
  // line if they were sent as written.
  agent.user_agent = "Vidora/0.3.4\r\nX-Injected: 1";
  HttpRequest accept =
      get_request(bystander.url("/latest.json"), "application/json\nX-Injected: 1");
  for (const HttpRequest& request : {agent, accept}) {
    Fetched fetched = fetch(request);
    ASSERT_FALSE(fetched.result);
    EXPECT_TRUE(fetched.result.error().starts_with("error sending request for url ("));
    // The error text must stay on one line, so the offending value is not echoed with its break.
    EXPECT_TRUE(is_one_line(fetched.result.error())) << fetched.result.error();
  }
  // The bystander received nothing, so neither request was sent in any form.
  EXPECT_TRUE(bystander.requests().empty());
}

TEST(HttpGetFailureTest, ARequestWithoutAFinalAnswerNamesItsFailure) {
  std::uint16_t refused = unused_port();
  // An empty scripted reply: the server accepts the connection and sends nothing before closing.
  ScriptedHttpServer silent(std::vector<ScriptedReply>{ScriptedReply{}});
  // The server sends part of a header line and then closes, so the head never ends.
  ScriptedHttpServer cut_in_head({{"HTTP/1.1 200 OK\r\nContent-Le"}});
  ScriptedHttpServer redirect_to_refused({{fmt::format(
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{}/gone\r\nContent-Length: 0\r\n\r\n",
      refused)}});
  struct Case {
    const char* name;
    std::string url;
    const char* word;
  };
  // Every failure keeps the "error sending request for url (<url>): " prefix with the URL as
  // given. The word checks only the kind of failure, so library wording may vary around it. A
  // .invalid name never resolves, which makes a name-lookup failure certain.
  const Case cases[] = {
      {"connection refused", fmt::format("http://127.0.0.1:{}/latest.json", refused), "connect"},
      {"unknown host", "http://nonexistent.invalid/latest.json", "dns"},
      {"closed without an answer", silent.url("/latest.json"), "error sending request"},
      {"closed within the head", cut_in_head.url("/latest.json"), "error sending request"},
      // A failure after a redirect lies in sending the next request, not in
      // the redirect's body.
      {"redirected to a refused port", redirect_to_refused.url("/latest.json"), "connect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fetched fetched = fetch(get_request(c.url));
    ASSERT_FALSE(fetched.result);
    const std::string& text = fetched.result.error();
    EXPECT_TRUE(text.starts_with("error sending request for url (" + c.url + "): ")) << text;
    // Matching against a lowercased copy makes the word check ignore letter case in the library's
    // message.
    EXPECT_NE(ascii_lower(text).find(c.word), std::string::npos) << text;
    EXPECT_TRUE(is_one_line(text)) << text;
    EXPECT_TRUE(fetched.heads.empty());
    EXPECT_TRUE(fetched.chunks.empty());
  }
}

// A body that stops short fails with the "error reading response body: " prefix. The head was
// still shown once, and every byte that did arrive was handed on first.
TEST(HttpGetFailureTest, ABodyThatBreaksOffIsAReadingFailureAfterTheHead) {
  const std::string partial = release_bytes().substr(0, 40);
  struct Case {
    const char* name;
    ScriptedReply reply;
    ResponseHead head;
    std::string received;
    /// wine's WinHTTP takes this body for a whole one.
    bool missed_by_wine = false;
  };
  const Case cases[] = {
      {"closed before the announced length",
       {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", partial},
       {200, "OK", 100},
       partial},
      {"closed right after the head",
       {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n"},
       {200, "OK", 10},
       ""},
      {"chunked body closed after a piece",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk_of("abc")},
       {200, "OK", std::nullopt},
       "abc",
       /*missed_by_wine=*/true},
      {"chunked body with a broken piece",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk_of("abc"), "zz\r\nxyz\r\n"},
       {200, "OK", std::nullopt},
       "abc",
       /*missed_by_wine=*/true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These chunked cases are skipped under wine instead of being marked as skipped, so the other
    // cases still run.
    if (c.missed_by_wine && testing::running_under_wine()) continue;
    ScriptedHttpServer server({c.reply});
    Fetched fetched = fetch(get_request(server.url("/release"), "application/octet-stream"));
    ASSERT_FALSE(fetched.result);
    const std::string& text = fetched.result.error();
    EXPECT_TRUE(text.starts_with("error reading response body: ")) << text;
    // Some text must follow the prefix, so the message states a reason.
    EXPECT_GT(text.size(), std::string_view("error reading response body: ").size());
    EXPECT_TRUE(is_one_line(text)) << text;
    EXPECT_EQ(fetched.heads, std::vector<ResponseHead>{c.head});
    EXPECT_EQ(fetched.body(), c.received);
  }
}

// A Content-Length that is no whole number must neither end the body early nor be taken as its
// length. Off Windows the body is read until the server closes, or by its chunks, and the head
// reports no length.
TEST(HttpGetLengthTest, ALengthThatIsNoNumberIsNeverTakenForTheBodysEnd) {
  const std::string body = release_bytes().substr(0, 300);
  struct Case {
    const char* value;
    bool chunked;
  };
  const Case cases[] = {{"-1", false},  {"", false},  {"0x64", false},
                        {"1e2", false}, {"-1", true}, {"0x64", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("\"{}\"{}", c.value, c.chunked ? ", chunked" : ""));
    const std::string head =
        fmt::format("HTTP/1.1 200 OK\r\n{}Content-Length: {}\r\nConnection: close\r\n\r\n",
                    c.chunked ? "Transfer-Encoding: chunked\r\n" : "", c.value);
    // With Transfer-Encoding present, the chunk framing decides the body's end whatever
    // Content-Length says.
    const ScriptedReply reply = c.chunked
                                    ? ScriptedReply{head, chunk_of(body.substr(0, 120)),
                                                    chunk_of(body.substr(120)), "0\r\n\r\n"}
                                    : ScriptedReply{head, body.substr(0, 120), body.substr(120)};
    // Offered twice: a client may have to ask again to read past the length.
    ScriptedHttpServer server({reply, reply});
    Fetched fetched = fetch(get_request(server.url("/release"), "application/octet-stream"));
#ifdef _WIN32
    // The library frames the body by its own reading of the length; only
    // chunks can be trusted past it.
    if (!c.chunked) {
      // On Windows the exact error names the bad value, and no byte is handed on before the
      // failure.
      ASSERT_FALSE(fetched.result);
      EXPECT_EQ(fetched.result.error(),
                fmt::format("error reading response body: the Content-Length header \"{}\" is not "
                            "a whole number, so the body's end is unknown",
                            c.value));
      EXPECT_TRUE(fetched.chunks.empty());
      continue;
    }
#endif
    ASSERT_TRUE(fetched.result) << fetched.result.error();
    // The invalid length is not reported: the head carries nullopt.
    const ResponseHead expected{200, "OK", std::nullopt};
    EXPECT_EQ(*fetched.result, expected);
    EXPECT_EQ(fetched.heads, std::vector<ResponseHead>{expected});
    EXPECT_EQ(fetched.body(), body);
  }
}

// The bound is 40000 bytes. A body of exactly 40000 is taken, and 40001 bytes fail under each of
// the three framings. The handler is never given more than the bound, even when the failure comes
// mid-body.
TEST(HttpGetBoundTest, ABodyPastTheBoundEndsTheCallWithoutHandingItOn) {
  constexpr std::uint64_t kBound = 40000;
  const std::string whole = patterned_content(kBound);
  const std::string longer = patterned_content(kBound + 1);
  struct Case {
    const char* name;
    ScriptedReply reply;
    bool taken;
  };
  const Case cases[] = {
      {"announced, exactly the bound",
       {fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", whole.size()), whole},
       true},
      {"announced, one byte more",
       {fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", longer.size()), longer},
       false},
      {"ended by closing, one byte more",
       {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", longer.substr(0, 100), longer.substr(100)},
       false},
      {"chunked, one byte more",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", chunk_of(whole), chunk_of("x"),
        "0\r\n\r\n"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpServer server({c.reply});
    HttpRequest request = get_request(server.url("/release"), "application/octet-stream");
    // The bound applies only to this request; get_request leaves it unset.
    request.max_body_bytes = kBound;
    Fetched fetched = fetch(request);
    // This holds in every case, so a body past the bound is cut off before the excess reaches the
    // handler, not afterwards.
    EXPECT_LE(fetched.body().size(), kBound);
    if (c.taken) {
      ASSERT_TRUE(fetched.result) << fetched.result.error();
      EXPECT_EQ(fetched.body(), whole);
      continue;
    }
    ASSERT_FALSE(fetched.result);
    // The error text names the bound in bytes. The head was still shown, so the failure comes
    // after the head.
    EXPECT_EQ(fetched.result.error(),
              "error reading response body: the body is longer than the 40000 bytes allowed");
    EXPECT_EQ(fetched.heads.size(), 1u);
  }
}

TEST(HttpGetBoundTest, ABodyWithoutEndIsCutOffAtTheBound) {
  // The server sends a body that does not end, so only the bound can stop the call.
  testing::ConcurrentHttpServer server(testing::Serving::kWithoutEnd);
  HttpRequest request = get_request(server.url("/latest.json"));
  // 1 << 20 is 1048576, the number that must appear in the error text.
  request.max_body_bytes = std::uint64_t{1} << 20;
  Fetched fetched = fetch(request);
  ASSERT_FALSE(fetched.result);
  EXPECT_EQ(fetched.result.error(),
            "error reading response body: the body is longer than the 1048576 bytes allowed");
  EXPECT_LE(fetched.body().size(), std::size_t{1} << 20);
}

// Where wine's WinHTTP tells a stall otherwise than the other clients.
enum class UnderWine {
  kInvalid,
  kSame,
  /// It takes a head cut off by its time limit for one cut off by the
  /// server ("closed within the response head", a failure all the same).
  kHeadTakenForClosed,
  /// It hands on nothing of what came in the read that timed out.
  kPieceKeptBack,
};

// A 300 ms stall limit is applied at each point where a server can stop. A stall before the head
// ends counts as a sending failure. A stall after the head counts as a body-reading failure, after
// that head and every byte already received were handed on.
TEST(HttpGetLimitTest, AServerThatStopsSendingEndsTheCallAtTheStallLimit) {
  const std::string first_part = release_bytes().substr(0, 1000);
  struct Case {
    const char* name;
    std::string sent;
    /// A failure in sending or in reading the body, by where it stalled.
    const char* failure;
    std::vector<ResponseHead> heads;
    std::string received;
    UnderWine under_wine = UnderWine::kSame;
  };
  const Case cases[] = {
      {"accepts and says nothing", "", "error sending request for url (", {}, ""},
      {"stalls within the head",
       "HTTP/1.1 200 OK\r\nContent-Le",
       "error sending request for url (",
       {},
       "",
       UnderWine::kHeadTakenForClosed},
      {"stalls after the head",
       "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n",
       "error reading response body: ",
       {{200, "OK", 100000}},
       ""},
      {"stalls within the body",
       "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + first_part,
       "error reading response body: ",
       {{200, "OK", 100000}},
       first_part,
       UnderWine::kPieceKeptBack},
      {"stalls within a chunked body",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk_of(first_part),
       "error reading response body: ",
       {{200, "OK", std::nullopt}},
       first_part,
       UnderWine::kPieceKeptBack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server sends c.sent and then nothing more, so the client can only end the call by its
    // stall limit.
    testing::ConcurrentHttpServer server(testing::Serving::kSilentAfterReply, c.sent);
    HttpRequest request = get_request(server.url("/release"), "application/octet-stream");
    request.stall_time_limit = std::chrono::milliseconds(300);
    Fetched fetched = fetch(request);
    ASSERT_FALSE(fetched.result);
    const std::string& text = fetched.result.error();
    // Outside wine this is always kSame, so every check below applies in full.
    const UnderWine differs = testing::running_under_wine() ? c.under_wine : UnderWine::kSame;
    EXPECT_TRUE(text.starts_with(c.failure)) << text;
    if (differs != UnderWine::kHeadTakenForClosed) {
      // The text must say the call timed out, except where wine reports the stall as the server
      // closing.
      EXPECT_NE(ascii_lower(text).find("timed out"), std::string::npos) << text;
    }
    EXPECT_TRUE(is_one_line(text)) << text;
    EXPECT_EQ(fetched.heads, c.heads);
    // Under wine, nothing of the read that timed out is handed on.
    EXPECT_EQ(fetched.body(), differs == UnderWine::kPieceKeptBack ? "" : c.received);
  }
}

TEST(HttpGetLimitTest, ASlowAnswerThatStillMovesIsNeverCut) {
  // Twelve pieces a tenth of a second apart: the whole answer takes longer
  // than the stall limit, no pause between two bytes comes near it.
  const std::string body = release_bytes().substr(0, 1200);
  // The head is one write, and the 1200-byte body follows as twelve writes of 100 bytes.
  ScriptedReply reply = {fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", body.size())};
  for (std::size_t at = 0; at < body.size(); at += 100) reply.push_back(body.substr(at, 100));
  // The 100 ms gap between writes adds up to more than the 1000 ms limit set below, while each
  // single gap stays well under it.
  ScriptedHttpServer server({reply}, std::chrono::milliseconds(100));
  HttpRequest request = get_request(server.url("/release"), "application/octet-stream");
  request.stall_time_limit = std::chrono::milliseconds(1000);
  Fetched fetched = fetch(request);
  ASSERT_TRUE(fetched.result) << fetched.result.error();
  EXPECT_EQ(fetched.body(), body);
}

// Four calls run at once, each against its own server. Traced lengths are 20000, 20999, 21998 and
// 22997 bytes, since substr(i) also drops i leading bytes. No two bodies are equal, so a crossed
// answer would fail the comparison.
TEST(HttpGetTest, CallsOnSeveralThreadsAtOnceEachGetTheirOwnAnswer) {
  constexpr int kCalls = 4;
  std::vector<std::string> bodies;
  std::vector<std::unique_ptr<ScriptedHttpServer>> servers;
  for (int i = 0; i < kCalls; ++i) {
    bodies.push_back(patterned_content(20000 + 1000 * i).substr(i));
    servers.push_back(std::make_unique<ScriptedHttpServer>(std::vector<ScriptedReply>{
        {fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", bodies.back().size()),
         bodies.back()}}));
  }
  // Sized before any thread starts, so each thread writes only its own element and the vector
  // never reallocates under them.
  std::vector<Fetched> fetched(kCalls);
  {
    std::vector<std::jthread> calls;
    for (int i = 0; i < kCalls; ++i) {
      calls.emplace_back([&, i] { fetched[i] = fetch(get_request(servers[i]->url("/release"))); });
    }
  }
  for (int i = 0; i < kCalls; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(fetched[i].result) << fetched[i].result.error();
    EXPECT_EQ(fetched[i].body(), bodies[i]);
  }
}

}  // namespace
}  // namespace vidora::update
