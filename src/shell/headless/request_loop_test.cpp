/*
 * Tests serve_requests against a sink that records every pushed line. Most cases use a starter
 * that runs each call at once on the reading thread, so answers can be compared in request order.
 * A fake dispatcher stands in for the real one with three commands. One test refuses a thread
 * start. Another runs real call threads and checks only that each id is answered once.
 */
#include "shell/headless/request_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/call_threads.h"

namespace vidora::headless {
namespace {

// Records pushed lines under a mutex so that call threads and the test thread can share it.
class CollectingSink final : public LineSink {
 public:
  void push(std::string line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    // Under the lock: a waiter may destroy the sink as soon as it wakes.
    pushed_.notify_all();
  }

  /// The lines pushed so far once there are `count` of them (or after a
  /// generous deadline, for the test to fail on).
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock, so a push between checks is not missed; after 60
    // seconds the wait gives up and returns fewer lines, which the caller's size check turns into
    // a failure instead of a hang.
    pushed_.wait_for(lock, std::chrono::seconds(60), [&] { return lines_.size() >= count; });
    return lines_;
  }

  // Returns a copy taken under the lock, so callers never read the vector while a call thread
  // appends to it.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable pushed_;
  std::vector<std::string> lines_;
};

// Runs each call at once on the reading thread, so that answers come in
// request order.
std::expected<void, std::string> start_inline(std::function<void()> work) {
  // The answer is pushed before start_inline returns, and so before the loop reads the next line.
  work();
  return {};
}

// "echo" answers with its arguments, "missing" does not exist, "throws" fails.
bool fake_dispatcher(Call call) {
  // Returning false is what produces the "unknown command" answer of case 4.
  if (call.command == "missing") return false;
  // The exception's message becomes the error text of case 5.
  if (call.command == "throws") throw std::runtime_error("the body failed");
  // A request without args is answered with {}, as case 2 expects.
  call.respond(Answer{true, call.args.dump()});
  return true;
}

constexpr const char* kInvalidLine =
    R"({"id":null,"ok":false,"error":"invalid request line: expected {\"id\":<number>,\"cmd\":<string>,\"args\":{...}}"})";

// Blank lines expect no answer. The last valid request shows that reading goes on after the
// refused lines.
TEST(ServeRequestsTest, AnswersEveryKindOfLine) {
  struct Case {
    std::string line;
    std::string answer;  // empty: no answer
  };
  const std::vector<Case> cases = {
      {R"({"id":1,"cmd":"echo","args":{"a":[1,2]}})", R"({"id":1,"ok":true,"value":{"a":[1,2]}})"},
      {R"({"id":2,"cmd":"echo"})", R"({"id":2,"ok":true,"value":{}})"},
      {R"({"id":3.5,"cmd":"echo","args":{}})", R"({"id":3.5,"ok":true,"value":{}})"},
      {R"({"id":4,"cmd":"missing"})", R"({"id":4,"ok":false,"error":"unknown command `missing`"})"},
      {R"({"id":5,"cmd":"throws"})", R"({"id":5,"ok":false,"error":"the body failed"})"},
      {"", ""},
      {" \t ", ""},
      {"this is not json", kInvalidLine},
      {R"({"cmd":"echo"})", kInvalidLine},
      {R"({"id":"6","cmd":"echo"})", kInvalidLine},
      {R"({"id":7,"cmd":8})", kInvalidLine},
      {R"([7,"echo"])", kInvalidLine},
      {R"({"id":9,"cmd":"echo"})", R"({"id":9,"ok":true,"value":{}})"},
  };
  std::string input;
  std::vector<std::string> expected;
  // The expected answers are listed in input order, which holds only because start_inline runs
  // each call before the next line is read.
  for (const Case& c : cases) {
    input += c.line + "\n";
    if (!c.answer.empty()) expected.push_back(c.answer);
  }
  std::istringstream in(input);
  CollectingSink out;
  serve_requests(in, out, start_inline, fake_dispatcher);
  EXPECT_EQ(out.lines(), expected);
}

TEST(ServeRequestsTest, ACallWhoseThreadCannotStartIsAnsweredAndServingGoesOn) {
  int starts = 0;
  auto refuse_second = [&starts](std::function<void()> work) -> std::expected<void, std::string> {
    // Only the second start fails. Its answer keeps id 2 and wraps the starter's message.
    if (++starts == 2) return std::unexpected("Resource temporarily unavailable");
    work();
    return {};
  };
  std::vector<std::string> handled;
  auto dispatcher = [&handled](Call call) {
    handled.push_back(call.command);
    return fake_dispatcher(std::move(call));
  };
  std::istringstream in(
      "{\"id\":1,\"cmd\":\"echo\"}\n"
      "{\"id\":2,\"cmd\":\"echo\"}\n"
      "{\"id\":3,\"cmd\":\"missing\"}\n"
      "{\"id\":4,\"cmd\":\"echo\",\"args\":{\"n\":4}}\n");
  CollectingSink out;
  serve_requests(in, out, refuse_second, dispatcher);
  EXPECT_EQ(
      out.lines(),
      (std::vector<std::string>{
          R"({"id":1,"ok":true,"value":{}})",
          R"({"id":2,"ok":false,"error":"cannot start a thread for this call: Resource temporarily unavailable"})",
          R"({"id":3,"ok":false,"error":"unknown command `missing`"})",
          R"({"id":4,"ok":true,"value":{"n":4}})",
      }));
  // Three names, not four: the refused request 2 never reached the dispatcher.
  EXPECT_EQ(handled, (std::vector<std::string>{"echo", "missing", "echo"}));
}

TEST(ServeRequestsTest, CallsOnThreadsOfTheirOwnAreEachAnsweredOnce) {
  // Answers from separate threads may come in any order, so the checks below match each answer to
  // its own id instead of to a position.
  constexpr int kCalls = 500;
  std::string input;
  for (int id = 1; id <= kCalls; ++id) {
    input += R"({"id":)" + std::to_string(id) + R"(,"cmd":"echo","args":{"n":)" +
             std::to_string(id) + "}}\n";
  }
  std::istringstream in(input);
  CollectingSink out;
  CallThreads threads;
  serve_requests(
      in, out, [&threads](auto work) { return threads.start(std::move(work)); }, fake_dispatcher);
  // Calls may still be running after serve_requests returns, so the test waits for all 500
  // answers.
  std::vector<std::string> lines = out.wait_for(kCalls);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCalls));
  std::set<int> ids;
  for (const std::string& line : lines) {
    nlohmann::json answer = nlohmann::json::parse(line);
    ASSERT_TRUE(answer["ok"].get<bool>()) << line;
    EXPECT_EQ(answer["value"]["n"], answer["id"]);
    ids.insert(answer["id"].get<int>());
  }
  // With exactly 500 lines, 500 distinct ids means no call was answered twice or left out.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCalls));
}

}  // namespace
}  // namespace vidora::headless
