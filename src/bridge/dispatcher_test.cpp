/*
 * Tests the command dispatcher, argument taking, the answer builders and the task thread runtime.
 * Each dispatcher test hands invoke_handler a Call whose respond callback appends to an AnswerLog,
 * then checks how many answers came, on which thread, and their ok flag and JSON text. Commands
 * such as get_presets answer before invoke_handler returns, while update_check and update_install
 * answer later from another thread, so those tests wait on the log's condition variable. Update
 * tests use local servers that never answer, follow a script, or hold requests until released,
 * which fixes the order in which checks, installations and the installation guard meet.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bridge/arguments.h"
#include "bridge/task_runtime.h"
#include "concurrent_http_server.h"
#include "core/json_writer.h"
#include "countdown.h"
#include "platform/socket.h"
#include "platform/system_info.h"
#include "recording_app.h"
#include "scripted_http_server.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

using nlohmann::json;

// The rejection text an update call answers when no endpoint can be reached; answers carry JSON
// text, so tests compare it through json_quote.
constexpr const char* kUnreachable =
    "Não consegui falar com o servidor de atualizações. Confira a internet e tente de novo.";

// Records every answer a call receives.
struct AnswerLog {
  // Guards answers and answered_on, since respond may run on a task thread while the test reads.
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<Answer> answers;
  // Thread of the latest answer, overwritten by each one, so it is only meaningful in tests that
  // expect a single answer.
  std::thread::id answered_on;

  // respond captures this, so the log must outlive every answer; HeldUpdateServerTest declares its
  // log first for that reason.
  Call call(std::string command, json args = json::object()) {
    return Call{std::move(command), std::move(args), [this](Answer answer) {
                  std::lock_guard lock(mutex);
                  answered_on = std::this_thread::get_id();
                  answers.push_back(std::move(answer));
                  // Wakes wait_for, which rechecks the count under the same mutex.
                  answered.notify_all();
                }};
  }

  /// Waits, for a generous while, until `count` answers have come.
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // Gives up after 60 seconds instead of hanging; callers then assert the size, so a missing
    // answer shows as a failure.
    answered.wait_for(lock, std::chrono::seconds(60), [&] { return answers.size() >= count; });
  }
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Exact, whole-length match against every table name, used to skip generated names that happen
  // to be real and to assert that commands used in a test exist.
  static bool in_table(std::string_view name) {
    for (const Command& command : command_table()) {
      if (command.name == name) return true;
    }
    return false;
  }

  testing::RecordingApp app_{testing::TaskMode::kPool};
  // Each test gets a fresh state, so scanned_videos starts empty, as the refusal test relies on.
  AppState state_{std::make_shared<MediaRegistry>(), 4321, locate_media_tools(), temp_directory()};
};

TEST_F(DispatcherTest, TableNamesAreUniqueAndEachEntryIsComplete) {
  std::set<std::string_view> names;
  for (const Command& command : command_table()) {
    // insert's second is false when the name is already in the set, so a repeated name fails here.
    EXPECT_TRUE(names.insert(command.name).second) << command.name << " twice";
    // A table entry needs a run mode and a body to be dispatchable at all.
    EXPECT_NE(command.mode, RunMode::kInvalid) << command.name;
    EXPECT_NE(command.run, nullptr) << command.name;
  }
}

TEST_F(DispatcherTest, UnknownNamesAreLeftToTheShellUnanswered) {
  std::vector<std::string> names = {"", "no_such_command", "get_presets_", "getPresets"};
  // Every table name with a change of letter case or a trailing blank.
  for (const Command& command : command_table()) {
    std::string upper(command.name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    names.push_back(upper);
    names.push_back(std::string(command.name) + " ");
    names.push_back(" " + std::string(command.name));
    // An embedded NUL makes the string longer than the table name, so a lookup that stopped at the
    // NUL would wrongly find it.
    names.push_back(std::string(command.name) + std::string(1, '\0'));
  }
  for (const std::string& name : names) {
    // Upper-casing could in principle produce another real name, which must not be judged unknown.
    if (in_table(name)) continue;
    AnswerLog log;
    // Unknown commands are returned as false and never answered; start_page_call then sends
    // "unknown command" itself.
    EXPECT_FALSE(invoke_handler(log.call(name), app_, state_)) << "[" << name << "]";
    EXPECT_TRUE(log.answers.empty()) << "[" << name << "]";
  }
}

TEST_F(DispatcherTest, KnownCommandIsAnsweredOnceOnTheCallingThread) {
  ASSERT_TRUE(in_table("get_presets"));
  // get_presets takes no arguments, so any args shape, even null or an array, must still be
  // answered.
  for (const json& args : {json::object(), json{{"path", 5}, {"extra", nullptr}}, json(nullptr),
                           json::array({1, 2})}) {
    AnswerLog log;
    EXPECT_TRUE(invoke_handler(log.call("get_presets", args), app_, state_));
    ASSERT_EQ(log.answers.size(), 1u) << args.dump();
    // Equal to the test's thread: the body ran inside invoke_handler.
    EXPECT_EQ(log.answered_on, std::this_thread::get_id());
    EXPECT_TRUE(log.answers[0].ok) << log.answers[0].json;
    EXPECT_TRUE(json::parse(log.answers[0].json).is_array()) << log.answers[0].json;
  }
}

TEST_F(DispatcherTest, ArgumentThatCannotBeTakenIsRefusedBeforeTheBody) {
  ASSERT_TRUE(in_table("analyze_video"));
  struct Case {
    json args;
    std::string error;
  };
  // Every argument refusal reads "invalid args `<key>` for command `<name>`: " followed by the
  // reason.
  const std::string kPrefix = "invalid args `id` for command `analyze_video`: ";
  const std::vector<Case> cases = {
      {json::object(), kPrefix + "command analyze_video missing required key id"},
      {json{{"ID", "v0001"}}, kPrefix + "command analyze_video missing required key id"},
      {json{{"id", nullptr}}, kPrefix + "invalid type: null, expected a string"},
      {json{{"id", 1}}, kPrefix + "invalid type: integer `1`, expected a string"},
      {json{{"id", json::array({"v0001"})}}, kPrefix + "invalid type: sequence, expected a string"},
  };
  for (const Case& c : cases) {
    AnswerLog log;
    EXPECT_TRUE(invoke_handler(log.call("analyze_video", c.args), app_, state_));
    ASSERT_EQ(log.answers.size(), 1u) << c.args.dump();
    EXPECT_FALSE(log.answers[0].ok);
    // A rejection's JSON is a quoted string, so it parses to the expected text.
    EXPECT_EQ(json::parse(log.answers[0].json), c.error) << c.args.dump();
  }
  // The refusal came before the body: it never looked at the state.
  EXPECT_TRUE(state_.scanned_videos.lock()->empty());
}

TEST_F(DispatcherTest, BodyErrorIsRejectedWithItsTextUnchanged) {
  ASSERT_TRUE(in_table("analyze_video"));
  AnswerLog log;
  // The id is well formed and "x" is ignored; no such video exists, so the refusal comes from the
  // body itself, without the argument prefix.
  EXPECT_TRUE(invoke_handler(log.call("analyze_video", {{"id", "v0001"}, {"x", 1}}), app_, state_));
  ASSERT_EQ(log.answers.size(), 1u);
  EXPECT_FALSE(log.answers[0].ok);
  EXPECT_EQ(log.answers[0].json, R"("Vídeo não encontrado.")");
}

struct TakeCase {
  json args;
  std::string error;  // "" when the string is taken
};

// Args that are not an object, such as null or an array, report a missing key rather than a type
// error; an empty string is taken.
TEST(Arguments, TakeString) {
  const std::string kMissing =
      "invalid args `path` for command `scan_folder`: "
      "command scan_folder missing required key path";
  const std::string kType = "invalid args `path` for command `scan_folder`: invalid type: ";
  const std::vector<TakeCase> cases = {
      {json{{"path", "/vídeos"}}, ""},
      {json{{"path", ""}}, ""},
      {json::object(), kMissing},
      {json(nullptr), kMissing},
      {json::array({"/vídeos"}), kMissing},
      {json{{"Path", "/x"}}, kMissing},
      {json{{"path", 5}}, kType + "integer `5`, expected a string"},
      {json{{"path", nullptr}}, kType + "null, expected a string"},
      {json{{"path", 2.5}}, kType + "floating point `2.5`, expected a string"},
      {json{{"path", json::object()}}, kType + "map, expected a string"},
  };
  for (const TakeCase& c : cases) {
    Expected<std::string> taken = take_string(c.args, "scan_folder", "path");
    if (c.error.empty()) {
      ASSERT_TRUE(taken) << c.args.dump() << ": " << taken.error().message;
      EXPECT_EQ(*taken, c.args["path"].get<std::string>());
    } else {
      ASSERT_FALSE(taken) << c.args.dump();
      EXPECT_EQ(taken.error().message, c.error) << c.args.dump();
    }
  }
}

TEST(Arguments, TakeValueGivesTheMemberWhateverItsKind) {
  json args = {{"req", {{"videos", json::array()}}}, {"other", 1}};
  Expected<const json*> taken = take_value(args, "start_batch_export", "req");
  ASSERT_TRUE(taken);
  // Pointer equality shows take_value points into args instead of handing back a copy.
  EXPECT_EQ(*taken, &args["req"]);
  json null_member = {{"req", nullptr}};
  // A null member counts as present.
  ASSERT_TRUE(take_value(null_member, "start_batch_export", "req"));
  EXPECT_EQ(take_value(json::object(), "start_batch_export", "req").error().message,
            "invalid args `req` for command `start_batch_export`: "
            "command start_batch_export missing required key req");
}

TEST(Arguments, Answers) {
  EXPECT_TRUE(resolve_null().ok);
  EXPECT_EQ(resolve_null().json, "null");
  // resolve keeps the JSON text as given, so "1.0" is not rewritten.
  Answer value = resolve(R"({"a":1.0})");
  EXPECT_TRUE(value.ok);
  EXPECT_EQ(value.json, R"({"a":1.0})");
  Answer rejected = reject("Pasta \"x\"\nnão existe");
  EXPECT_FALSE(rejected.ok);
  // reject escapes the quotes and the newline, so the text becomes one valid JSON string.
  EXPECT_EQ(rejected.json, R"("Pasta \"x\"\nnão existe")");
  EXPECT_EQ(json::parse(rejected.json), "Pasta \"x\"\nnão existe");
}

TEST(TaskThreads, RunsTasksOnItsOwnThreads) {
  std::thread::id caller = std::this_thread::get_id();
  // Atomic because every task may write it from its own thread.
  std::atomic<bool> on_caller{false};
  testing::Countdown done(10);
  TaskThreads tasks;
  for (int i = 0; i < 10; ++i) {
    // spawn reports whether the task could be started; a refusal fails the test here.
    ASSERT_TRUE(tasks.spawn([&] {
      if (std::this_thread::get_id() == caller) on_caller = true;
      done.count_down();
    }));
  }
  done.wait();
  EXPECT_FALSE(on_caller);
}

TEST(TaskThreads, EveryTaskStartsWhateverElseRuns) {
  // Each task waits for all the others: with a fixed number of threads
  // fewer than the tasks this would never end.
  constexpr int kTasks = 12;
  testing::Countdown all(kTasks);
  testing::Countdown finished(kTasks);
  TaskThreads tasks;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(tasks.spawn([&] {
      // Returns only once all twelve tasks have arrived, so all must be running at the same time.
      all.arrive_and_wait();
      finished.count_down();
    }));
  }
  finished.wait();
}

TEST(TaskThreads, DestructionWaitsForEveryTaskStarted) {
  std::atomic<int> ran{0};
  testing::Countdown release(1);
  {
    TaskThreads tasks;
    // The first task is still held when the runtime goes away; the last one
    // starts another from inside.
    ASSERT_TRUE(tasks.spawn([&] { release.wait(); }));
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(tasks.spawn([&] { ++ran; }));
    // The spawn from inside the task may happen while the runtime is already being destroyed; its
    // result is deliberately ignored.
    ASSERT_TRUE(tasks.spawn([&] { static_cast<void>(tasks.spawn([&] { ++ran; })); }));
    // Released just before the block ends, so destruction overlaps with tasks still running or not
    // yet started.
    release.count_down();
  }
  // 50 counters plus the one spawned from inside the last task: destruction waited for both.
  EXPECT_EQ(ran, 51);
}

// Destroying a runtime that never spawned anything must not block.
TEST(TaskThreads, IdleRuntimeEndsAtOnce) {
  for (int i = 0; i < 3; ++i) {
    TaskThreads tasks;
  }
}

TEST_F(DispatcherTest, AnUpdateCheckReturnsAtOnceAndAnswersAfterItsNetworkWork) {
  // A server that takes the connection and never answers: the check waits
  // on it until the listener goes.
  auto bound = TcpListener::bind_loopback(0);
  ASSERT_TRUE(bound) << bound.error().text();
  std::optional<TcpListener> listener(std::move(*bound));
  auto port = listener->local_port();
  ASSERT_TRUE(port);
  app_.updater.endpoints = {"http://127.0.0.1:" + std::to_string(*port) + "/latest.json"};

  AnswerLog log;
  ASSERT_TRUE(invoke_handler(log.call("update_check"), app_, state_));
  {
    std::lock_guard lock(log.mutex);
    // No answer yet: the check runs on a task thread, blocked at the silent server.
    EXPECT_TRUE(log.answers.empty());
  }
  // Closing the listener makes the pending connection fail, so the check answers kUnreachable.
  listener.reset();
  log.wait_for(1);
  std::lock_guard lock(log.mutex);
  ASSERT_EQ(log.answers.size(), 1u);
  EXPECT_EQ(log.answers[0].json, json_quote(kUnreachable));
  // Answered from a thread other than the test's.
  EXPECT_NE(log.answered_on, std::this_thread::get_id());
}

TEST(RunCommand, AnExceptionOfABodyBecomesTheCallsRejection) {
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer.
    Answer (*run)(const json&, AppHandle&, AppState&);
    std::string text;
  };
  const Case cases[] = {
      {"memory ran out",
       [](const json&, AppHandle&, AppState&) -> Answer { throw std::bad_alloc(); },
       std::bad_alloc().what()},
      {"a library's failure",
       [](const json&, AppHandle&, AppState&) -> Answer {
         throw std::runtime_error("the list grew too long");
       },
       "the list grew too long"},
      {"something that is no exception class",
       [](const json&, AppHandle&, AppState&) -> Answer { throw 7; },
       "command `failing` failed in an unknown way"},
  };
  testing::RecordingApp app;
  AppState state{std::make_shared<MediaRegistry>(), 4321, locate_media_tools(), temp_directory()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built directly rather than taken from the table, so any body can be tried.
    const Command command{"failing", RunMode::kTask, c.run};
    // run_command returns the Answer instead of calling a respond, so no log is needed.
    Answer answer = run_command(command, json::object(), app, state);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_quote(c.text));
  }
}

TEST_F(DispatcherTest, AnExceptionInAnInstallationIsItsRejectionAndFreesTheGuard) {
  testing::ScriptedHttpServer release_server(std::vector<testing::ScriptedReply>{
      {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "bits"}});
  const std::string manifest =
      R"({"version":"0.4.0","url":")" + release_server.url("/release") + R"(","signature":"c2ln"})";
  // Content-Length is computed from the manifest so the client reads exactly the manifest.
  testing::ScriptedHttpServer endpoint({{"HTTP/1.1 200 OK\r\nContent-Length: " +
                                         std::to_string(manifest.size()) + "\r\n\r\n" + manifest}});
  app_.updater.endpoints = {endpoint.url("/latest.json")};
  // Memory runs out while the first chunk is told to the page.
  app_.on_event = [](const testing::RecordedEvent&) { throw std::bad_alloc(); };

  AnswerLog log;
  ASSERT_TRUE(invoke_handler(log.call("update_install"), app_, state_));
  log.wait_for(1);
  {
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.answers.size(), 1u);
    EXPECT_FALSE(log.answers[0].ok);
    // The installation answered with the exception's own text instead of leaving the call
    // unanswered.
    EXPECT_EQ(log.answers[0].json, json_quote(std::bad_alloc().what()));
  }

  // The next installation is not refused as running: it gets as far as the
  // network, where nothing listens.
  app_.on_event = nullptr;
  // Nothing listens on port 1, so answering kUnreachable proves the guard was freed; a guard still
  // held would have given kAlreadyInstalling.
  app_.updater.endpoints = {"http://127.0.0.1:1/latest.json"};
  ASSERT_TRUE(invoke_handler(log.call("update_install"), app_, state_));
  log.wait_for(2);
  std::lock_guard lock(log.mutex);
  ASSERT_EQ(log.answers.size(), 2u);
  EXPECT_EQ(log.answers[1].json, json_quote(kUnreachable));
}

// The refusal an installation gets while another one holds the guard.
constexpr const char* kAlreadyInstalling = "A atualização já está em andamento.";

// Update calls against a server that holds every request until the test
// lets it answer 204. Declared in this order so that, also when a test
// fails half-way, the server lets its requests go first, then the tasks
// are waited for, and only then does the log that they answer into go.
class HeldUpdateServerTest : public ::testing::Test {
 protected:
  // Every update call in these tests goes to the held server.
  void SetUp() override { app_.updater.endpoints = {server_.url("/latest.json")}; }

  AnswerLog log_;
  testing::RecordingApp app_{testing::TaskMode::kPool};
  AppState state_{std::make_shared<MediaRegistry>(), 4321, locate_media_tools(), temp_directory()};
  testing::ConcurrentHttpServer server_{testing::Serving::kHeldUntilReleased,
                                        "HTTP/1.1 204 No Content\r\n\r\n"};
};

TEST_F(HeldUpdateServerTest, UpdateChecksRunSideBySide) {
  // More checks than any small fixed pool has threads: each must reach the
  // server while the others are still held there.
  constexpr std::size_t kChecks = 5;
  for (std::size_t i = 0; i < kChecks; ++i) {
    ASSERT_TRUE(invoke_handler(log_.call("update_check"), app_, state_));
  }
  // True only when all five requests are held at the server at once.
  EXPECT_TRUE(server_.wait_for_requests(kChecks)) << server_.request_count() << " reached it";
  server_.release();
  log_.wait_for(kChecks);
  std::lock_guard lock(log_.mutex);
  ASSERT_EQ(log_.answers.size(), kChecks);
  for (const Answer& answer : log_.answers) {
    EXPECT_TRUE(answer.ok);
    // A 204 reply answers a check with null.
    EXPECT_EQ(answer.json, "null");
  }
}

TEST_F(HeldUpdateServerTest, ASecondInstallationIsRefusedAtOnceWhileChecksAreHeld) {
  // The first installation waits at its check, holding the guard; three
  // checks wait beside it.
  ASSERT_TRUE(invoke_handler(log_.call("update_install"), app_, state_));
  // Waiting until the installation's request arrives ensures it already holds the guard before the
  // checks start.
  ASSERT_TRUE(server_.wait_for_requests(1));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(invoke_handler(log_.call("update_check"), app_, state_));
  ASSERT_TRUE(server_.wait_for_requests(4)) << server_.request_count() << " reached it";

  ASSERT_TRUE(invoke_handler(log_.call("update_install"), app_, state_));
  log_.wait_for(1);
  {
    std::lock_guard lock(log_.mutex);
    ASSERT_EQ(log_.answers.size(), 1u);
    EXPECT_FALSE(log_.answers[0].ok);
    EXPECT_EQ(log_.answers[0].json, json_quote(kAlreadyInstalling));
  }
  // Still four requests: the refused installation never reached the network.
  EXPECT_EQ(server_.request_count(), 4u);

  server_.release();
  log_.wait_for(5);
  std::lock_guard lock(log_.mutex);
  ASSERT_EQ(log_.answers.size(), 5u);
  std::multiset<std::string> rest;
  // The answers after the refusal arrive in no fixed order, hence the multiset; the held
  // installation answers with the up-to-date text after the 204.
  for (std::size_t i = 1; i < log_.answers.size(); ++i) rest.insert(log_.answers[i].json);
  EXPECT_EQ(rest, (std::multiset<std::string>{"null", "null", "null",
                                              json_quote("O Vidora já está na versão mais "
                                                         "recente.")}));
}

}  // namespace
}  // namespace vidora
