#include "core/shared_runs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"

namespace vidora {
namespace {

using Runs = SharedRuns<std::string, Expected<int>>;

// Generous: only a broken primitive comes near it.
std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(30);
}

// A piece of work that counts its runs and, once started, holds until the
// test releases it, so that other callers certainly arrive while it runs.
class HeldWork {
 public:
  explicit HeldWork(Expected<int> result) : result_(std::move(result)) {}
  Expected<int> operator()() {
    ++runs_;
    released_.wait();
    return result_;
  }
  void release() { release_.set_value(); }
  int runs() const { return runs_; }

 private:
  Expected<int> result_;
  std::atomic<int> runs_{0};
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

struct SharedCase {
  const char* name;
  Expected<int> result;
};

TEST(SharedRuns, ConcurrentCallersOfOneKeyShareOneRunAndItsResult) {
  constexpr int kCallers = 8;
  const SharedCase cases[] = {{"success", 42}, {"failure", fail("the run failed")}};
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Runs runs;
    HeldWork work(c.result);
    std::vector<std::optional<Expected<int>>> answers(kCallers);
    {
      std::vector<std::jthread> callers;
      for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&, i] { answers[i] = runs.run("clip", [&] { return work(); }); });
      }
      bool all_joined = runs.await_callers("clip", kCallers, deadline());
      work.release();
      ASSERT_TRUE(all_joined);
    }
    EXPECT_EQ(work.runs(), 1);
    for (const auto& answer : answers) {
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->has_value(), c.result.has_value());
      if (c.result) {
        EXPECT_EQ(**answer, *c.result);
      } else {
        EXPECT_EQ(answer->error().message, c.result.error().message);
      }
    }
    EXPECT_EQ(runs.callers("clip"), 0u);
  }
}

// Runs for different keys go on side by side: each waits inside its work
// until the other has started, which a lock held across the work (or one run
// at a time for all keys) would never let happen.
TEST(SharedRuns, DifferentKeysRunSideBySide) {
  Runs runs;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  auto work_for = [&](int value) {
    return [&, value]() -> Expected<int> {
      std::unique_lock lock(mutex);
      ++started;
      changed.notify_all();
      if (!changed.wait_until(lock, deadline(), [&] { return started == 2; })) {
        return fail("ran alone");
      }
      return value;
    };
  };
  std::optional<Expected<int>> a;
  std::optional<Expected<int>> b;
  {
    std::jthread first([&] { a = runs.run("a", work_for(1)); });
    std::jthread second([&] { b = runs.run("b", work_for(2)); });
  }
  ASSERT_TRUE(a && *a);
  ASSERT_TRUE(b && *b);
  EXPECT_EQ(**a, 1);
  EXPECT_EQ(**b, 2);
}

TEST(SharedRuns, ACallAfterTheRunEndedRunsAgain) {
  Runs runs;
  int count = 0;
  auto failing = [&]() -> Expected<int> {
    ++count;
    // The lock is free while the work runs: the run sees itself.
    EXPECT_EQ(runs.callers("clip"), 1u);
    return fail("no");
  };
  EXPECT_FALSE(runs.run("clip", failing));
  EXPECT_EQ(runs.callers("clip"), 0u);
  EXPECT_FALSE(runs.run("clip", failing));
  Expected<int> later = runs.run("clip", [&]() -> Expected<int> {
    ++count;
    return 7;
  });
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, 7);
  EXPECT_EQ(count, 3);
}

// An exception from the work must not leave joined callers waiting forever
// or the key taken: every caller of that run gets it, and the next call runs.
TEST(SharedRuns, AnExceptionReachesEveryCallerAndFreesTheKey) {
  Runs runs;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto throwing = [&]() -> Expected<int> {
    released.wait();
    throw std::runtime_error("broken");
  };
  std::atomic<int> thrown{0};
  {
    std::vector<std::jthread> callers;
    for (int i = 0; i < 3; ++i) {
      callers.emplace_back([&] {
        try {
          (void)runs.run("clip", throwing);
        } catch (const std::runtime_error& error) {
          if (std::string(error.what()) == "broken") ++thrown;
        }
      });
    }
    bool all_joined = runs.await_callers("clip", 3, deadline());
    release.set_value();
    ASSERT_TRUE(all_joined);
  }
  EXPECT_EQ(thrown, 3);
  EXPECT_EQ(runs.callers("clip"), 0u);
  Expected<int> after = runs.run("clip", [] { return Expected<int>(5); });
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 5);
}

}  // namespace
}  // namespace vidora
