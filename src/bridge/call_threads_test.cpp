#include "bridge/call_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "countdown.h"

namespace vidora {
namespace {

using namespace std::chrono_literals;
using testing::Countdown;

// Long enough that only a fault, never a slow machine, runs past it.
constexpr auto kDeadline = 30s;

// Waits without sleeping until `holds` is true, at most kDeadline.
bool eventually(const std::function<bool()>& holds) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// Calls that hold their threads until released, all running at once.
class HeldCalls {
 public:
  HeldCalls(CallThreads& threads, std::size_t count)
      : started_(static_cast<std::ptrdiff_t>(count)), ended_(static_cast<std::ptrdiff_t>(count)) {
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_TRUE(threads.start([this] {
        started_.count_down();
        if (release_.wait_for(kDeadline)) ended_.count_down();
      }));
    }
    EXPECT_TRUE(started_.wait_for(kDeadline)) << "a call waited behind another";
  }
  HeldCalls(const HeldCalls&) = delete;
  HeldCalls& operator=(const HeldCalls&) = delete;
  ~HeldCalls() { end(); }

  // Releases the calls and waits until each has ended.
  void end() {
    release_.count_down();
    EXPECT_TRUE(ended_.wait_for(kDeadline));
  }

 private:
  Countdown started_;
  Countdown release_{1};
  Countdown ended_;
};

// Calls that all run at once prove that none waits behind another, whether
// their threads are new or idle ones that earlier calls left.
TEST(CallThreadsTest, CallsThatWaitForEachOtherAllRunAtOnce) {
  for (std::size_t idle_before : {0u, 1u, 3u, 8u, 12u}) {
    SCOPED_TRACE(::testing::Message() << idle_before << " idle threads before");
    CallThreads threads;
    HeldCalls(threads, idle_before).end();
    ASSERT_TRUE(eventually([&] { return threads.idle_count() == idle_before; }));
    {
      HeldCalls calls(threads, 8);
      EXPECT_EQ(threads.thread_count(), std::max<std::size_t>(idle_before, 8));
    }
  }
}

TEST(CallThreadsTest, AThreadWhoseCallEndedRunsTheNextCall) {
  CallThreads threads;
  std::mutex mutex;
  std::set<std::thread::id> seen;
  for (int call = 0; call < 20; ++call) {
    Countdown done(1);
    ASSERT_TRUE(threads.start([&] {
      std::lock_guard lock(mutex);
      seen.insert(std::this_thread::get_id());
      done.count_down();
    }));
    ASSERT_TRUE(done.wait_for(kDeadline));
    ASSERT_TRUE(eventually([&] { return threads.idle_count() == 1; }));
  }
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.count(std::this_thread::get_id()), 0u) << "a call ran on its caller";
}

TEST(CallThreadsTest, IdleThreadsEndAfterTheIdleTimeAndNewOnesStartLater) {
  CallThreads threads(20ms);
  {
    HeldCalls calls(threads, 4);
    EXPECT_EQ(threads.thread_count(), 4u);
  }
  EXPECT_TRUE(eventually([&] { return threads.thread_count() == 0; }));
  EXPECT_EQ(threads.idle_count(), 0u);
  HeldCalls(threads, 2).end();
}

// The desktop window may close while calls still run on their threads.
TEST(CallThreadsTest, CallsOutliveTheObjectThatStartedThem) {
  auto release = std::make_shared<Countdown>(1);
  auto ended = std::make_shared<Countdown>(1);
  {
    CallThreads threads(20ms);
    ASSERT_TRUE(threads.start([release, ended] {
      if (release->wait_for(kDeadline)) ended->count_down();
    }));
  }
  release->count_down();
  EXPECT_TRUE(ended->wait_for(kDeadline));
}

// What a call captured is let go when it ends, not when its thread next
// takes a call or ends.
TEST(CallThreadsTest, AnEndedCallReleasesWhatItCaptured) {
  CallThreads threads;
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  Countdown done(1);
  ASSERT_TRUE(threads.start([captured = std::move(captured), &done] { done.count_down(); }));
  ASSERT_TRUE(done.wait_for(kDeadline));
  ASSERT_TRUE(eventually([&] { return threads.idle_count() == 1; }));
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace vidora
