// Ending children from outside, shown with scripted_child on every system.
#include "platform/child_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace vidora {
namespace {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// The scripted child program, whose arguments script what it prints and whether it exits by itself
// or holds until it is ended.
const std::string kChild = VIDORA_SCRIPTED_CHILD;

#ifdef _WIN32
// The status wait() is expected to report, on each system, for a child that a watch ended from
// outside.
constexpr int kTerminatedStatus = 1;
#else
constexpr int kTerminatedStatus = 128 + 9;
#endif

// A child that says it runs, then waits to be killed; the test holds it
// until it has said so.
struct HoldingChild {
  // Reading the ready line before returning means the child is already holding when a case builds
  // its watch; a failed start leaves process empty, which the test asserts on.
  HoldingChild() {
    ProcessOptions options;
    options.output = OutputMode::kPipe;
    auto started = Process::start(kChild, Args{"out:ready\n", "hold"}, options);
    EXPECT_TRUE(started);
    if (!started) return;
    process.emplace(std::move(*started));
    LineReader reader(process->take_output());
    std::string line;
    EXPECT_TRUE(reader.read_line(line));
  }
  std::optional<Process> process;
};

enum class StopWhen { kInvalid, kNever, kBeforeTheWatch, kWhileWatched, kFromAnotherThread };

struct WatchCase {
  std::string name;
  StopWhen stop;
  std::optional<std::chrono::milliseconds> time_limit;
  WatchVerdict verdict;
};

// Each case starts a fresh holding child; the case with an hour's limit shows that a stop wins
// over a far timer, and the 20ms case, with no stop, can only end by the timer.
TEST(ChildWatch, EndsAHoldingChildOnAStopOrAtItsTimeLimit) {
  const std::vector<WatchCase> cases = {
      {"stop while watched", StopWhen::kWhileWatched, std::nullopt, WatchVerdict::kStopped},
      {"stop requested before", StopWhen::kBeforeTheWatch, std::nullopt, WatchVerdict::kStopped},
      {"stop from another thread", StopWhen::kFromAnotherThread, std::nullopt,
       WatchVerdict::kStopped},
      {"stop before the time limit", StopWhen::kWhileWatched, std::chrono::hours(1),
       WatchVerdict::kStopped},
      {"time limit", StopWhen::kNever, 20ms, WatchVerdict::kTimedOut},
  };
  for (const WatchCase& c : cases) {
    HoldingChild child;
    ASSERT_TRUE(child.process) << c.name;
    std::stop_source stop;
    // Requested before the watch exists, so the stop callback runs during construction and ends
    // the child there.
    if (c.stop == StopWhen::kBeforeTheWatch) stop.request_stop();
    std::optional<ChildWatch> watch;
    if (c.time_limit) {
      watch.emplace(*child.process, stop.get_token(), *c.time_limit);
    } else {
      watch.emplace(*child.process, stop.get_token());
    }
    if (c.stop == StopWhen::kWhileWatched) stop.request_stop();
    // The jthread joins when it leaves scope at the end of the iteration, after wait() has
    // returned.
    std::jthread stopping;
    if (c.stop == StopWhen::kFromAnotherThread)
      stopping = std::jthread([&] { stop.request_stop(); });
    // Only the watch can end the child; without it this wait never returns.
    EXPECT_EQ(child.process->wait(), kTerminatedStatus) << c.name;
    EXPECT_EQ(watch->verdict(), c.verdict) << c.name;
  }
}

TEST(ChildWatch, AChildThatEndsInTimeIsLeftAlone) {
  // The watch goes away at once although its limit is an hour away, and a
  // later stop no longer reaches the child.
  std::stop_source stop;
  // The child exits by itself with status 3, long before the hour's limit or any stop.
  auto process = Process::start(kChild, Args{"exit:3"}, ProcessOptions{});
  ASSERT_TRUE(process);
  {
    ChildWatch watch(*process, stop.get_token(), std::chrono::hours(1));
    EXPECT_EQ(process->wait(), 3);
    EXPECT_EQ(watch.verdict(), WatchVerdict::kNotEnded);
  }
  // The watch is gone, so this stop reaches no callback; wait() still reports 3, not the
  // terminated status.
  stop.request_stop();
  EXPECT_EQ(process->wait(), 3);
}

TEST(ChildWatch, ALimitedCaptureEndsAChildThatNeverEnds) {
  // The held child is ended once 50ms pass, and the capture says it was cut short.
  auto ended = run_and_capture(kChild, Args{"hold"}, 50ms);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, kTerminatedStatus);
  EXPECT_TRUE(ended->cut_short);

  std::stop_source stop;
  stop.request_stop();
  // A stop already requested ends the child at once, although the limit is an hour away.
  auto stopped = run_and_capture(kChild, Args{"hold"}, std::chrono::hours(1), stop.get_token());
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->exit_code, kTerminatedStatus);
  EXPECT_TRUE(stopped->cut_short);

  auto in_time = run_and_capture(kChild, Args{"out:done\n"}, std::chrono::hours(1));
  ASSERT_TRUE(in_time);
  EXPECT_EQ(in_time->exit_code, 0);
  EXPECT_EQ(in_time->output, "done\n");
  EXPECT_FALSE(in_time->cut_short);
}

}  // namespace
}  // namespace vidora
