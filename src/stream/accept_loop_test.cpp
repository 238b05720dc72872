// The accept loop under failed accepts and connections that get no thread:
// with a scripted source, and with a real listener.
#include "stream/accept_loop.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "running_media_server.h"
#include "stream/media_server.h"
#include "test_support.h"

namespace vidora {
namespace {

using std::chrono::milliseconds;

struct DelayCase {
  int consecutive_failures;
  milliseconds delay;
};

TEST(AcceptRetryDelay, DoublesFromTheFirstPauseUpToTheCap) {
  const std::vector<DelayCase> cases = {
      {-1, milliseconds{0}},  {0, milliseconds{0}},    {1, milliseconds{5}},
      {2, milliseconds{10}},  {3, milliseconds{20}},   {4, milliseconds{40}},
      {5, milliseconds{80}},  {6, milliseconds{160}},  {7, milliseconds{250}},
      {8, milliseconds{250}}, {64, milliseconds{250}}, {INT_MAX, milliseconds{250}},
  };
  for (const DelayCase& c : cases) {
    EXPECT_EQ(accept_retry_delay(c.consecutive_failures), c.delay) << c.consecutive_failures;
  }
  EXPECT_EQ(accept_retry_delay(1), kFirstAcceptRetryDelay);
  EXPECT_EQ(accept_retry_delay(INT_MAX), kMaxAcceptRetryDelay);
}

enum class Step { kInvalid, kAcceptFails, kConnects };

// Plays `script`, one step per accept, then reports itself closed; every
// call goes into `log`.
class ScriptedSource final : public ConnectionSource {
 public:
  ScriptedSource(std::vector<Step> script, std::vector<std::string>& log)
      : script_(std::move(script)), log_(log) {}

  std::optional<std::expected<TcpStream, SystemError>> accept() override {
    if (next_ == script_.size()) {
      log_.push_back("closed");
      return std::nullopt;
    }
    if (script_[next_++] == Step::kAcceptFails) {
      log_.push_back("accept fails");
      return std::unexpected(SystemError{EMFILE});
    }
    log_.push_back("accept");
    return TcpStream();
  }

 private:
  std::vector<Step> script_;
  std::size_t next_ = 0;
  std::vector<std::string>& log_;
};

// Runs the loop over `script`; the starts fail where `start_fails` says.
std::vector<std::string> run_script(std::vector<Step> script, std::vector<bool> start_fails = {}) {
  std::vector<std::string> log;
  ScriptedSource source(std::move(script), log);
  std::size_t starts = 0;
  run_accept_loop(
      source,
      [&](TcpStream) {
        bool fails = starts < start_fails.size() && start_fails[starts];
        ++starts;
        log.push_back(fails ? "start fails" : "start");
        return fails ? ConnectionStart::kFailed : ConnectionStart::kStarted;
      },
      [&](milliseconds delay) { log.push_back(fmt::format("wait {}", delay)); });
  return log;
}

TEST(RunAcceptLoop, PausesLongerAfterEachFailedAcceptInARowUntilOneSucceeds) {
  using enum Step;
  const std::vector<std::string> expected = {
      "accept fails", "wait 5ms", "accept fails", "wait 10ms",    "accept fails",
      "wait 20ms",    "accept",   "start",        "accept fails", "wait 5ms",
      "accept",       "start",    "accept",       "start",        "closed",
  };
  EXPECT_EQ(run_script({kAcceptFails, kAcceptFails, kAcceptFails, kConnects, kAcceptFails,
                        kConnects, kConnects}),
            expected);
}

TEST(RunAcceptLoop, ALongRunOfFailuresWaitsAtTheCapAndNeverStops) {
  std::vector<Step> script(12, Step::kAcceptFails);
  script.push_back(Step::kConnects);
  std::vector<std::string> expected;
  for (std::string_view delay : {"5ms", "10ms", "20ms", "40ms", "80ms", "160ms", "250ms", "250ms",
                                 "250ms", "250ms", "250ms", "250ms"}) {
    expected.push_back("accept fails");
    expected.push_back(fmt::format("wait {}", delay));
  }
  expected.insert(expected.end(), {"accept", "start", "closed"});
  EXPECT_EQ(run_script(script), expected);
}

TEST(RunAcceptLoop, GoesOnAcceptingAfterAConnectionGetsNoThread) {
  using enum Step;
  // A failed start is no failed accept: it neither waits nor lengthens the
  // next pause.
  const std::vector<std::string> expected = {
      "accept",   "start fails", "accept", "start fails", "accept fails",
      "wait 5ms", "accept",      "start",  "closed",
  };
  EXPECT_EQ(run_script({kConnects, kConnects, kAcceptFails, kConnects}, {true, true, false}),
            expected);
}

// A real listener that closes itself after `accepts` connections, so that
// the loop over it ends.
class CountedListenerSource final : public ConnectionSource {
 public:
  CountedListenerSource(TcpListener listener, int accepts)
      : listener_(std::move(listener)), accepts_left_(accepts) {}

  std::optional<std::expected<TcpStream, SystemError>> accept() override {
    if (accepts_left_-- == 0) return std::nullopt;
    return listener_.accept();
  }

 private:
  TcpListener listener_;
  int accepts_left_;
};

TEST(MediaAcceptLoop, ClosesAConnectionThatGetsNoThreadAndServesTheNext) {
  testing::TempDir dir;
  testing::write_file(dir / "clip.mp4", "0123456789");
  auto registry = std::make_shared<MediaRegistry>();
  registry->insert("v0001", dir / "clip.mp4");
  auto listener = TcpListener::bind_loopback(0);
  ASSERT_TRUE(listener);
  auto port = listener->local_port();
  ASSERT_TRUE(port);
  auto options = std::make_shared<const MediaServerOptions>(MediaServerOptions{*port, {}});

  std::vector<milliseconds> waits;
  {
    // The source lives on the loop's thread and closes the listener when the
    // loop returns, so a loop that gave up early shows as a refused client,
    // not as a test that hangs.
    std::jthread loop([&, listener = std::move(*listener)]() mutable {
      CountedListenerSource source(std::move(listener), 2);
      bool first = true;
      run_accept_loop(
          source,
          [&](TcpStream connection) {
            if (std::exchange(first, false)) return ConnectionStart::kFailed;
            return start_media_connection_thread(std::move(connection), registry, options);
          },
          [&](milliseconds delay) { waits.push_back(delay); });
    });

    const std::string request =
        fmt::format("GET /video/v0001 HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", *port);
    for (int i = 0; i < 2; ++i) {
      auto client = connect_loopback(*port);
      ASSERT_TRUE(client);
      EXPECT_TRUE(client->write_all(request));
      // The request was never read, so the close may come as a reset.
      std::string reply = testing::read_until_closed(*client, testing::PeerReset::kEndsTheReply);
      if (i == 0) {
        EXPECT_EQ(reply, "") << "the connection without a thread";
      } else {
        EXPECT_EQ(reply,
                  "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 10\r\n"
                  "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n0123456789");
      }
    }
  }
  EXPECT_EQ(waits, std::vector<milliseconds>{});
}

}  // namespace
}  // namespace vidora
