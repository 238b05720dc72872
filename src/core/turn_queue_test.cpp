#include "core/turn_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vidora {
namespace {

// Generous: only a broken queue comes near it.
std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(30);
}

// Records in which order turns ran, and whether two ever overlapped.
class TurnLog {
 public:
  void ran(int who) {
    int inside = ++inside_;
    if (inside > 1) overlapped_ = true;
    {
      std::lock_guard lock(mutex_);
      order_.push_back(who);
    }
    --inside_;
  }
  std::vector<int> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }
  bool overlapped() const { return overlapped_; }

 private:
  std::mutex mutex_;
  std::vector<int> order_;
  std::atomic<int> inside_{0};
  std::atomic<bool> overlapped_{false};
};

TEST(TurnQueue, AnEmptyLineLetsTheFirstTurnBeginAtOnce) {
  TurnQueue queue;
  for (int round = 0; round < 3; ++round) {
    TurnQueue::Turn turn = queue.line_up();
    turn.wait();
    turn.wait();  // a second wait changes nothing
    EXPECT_EQ(queue.waiting(), 0u);
  }
}

// Each waiter lines up only once the one before stands in line, so the
// order of lining up is known; the turns must run in exactly that order,
// one at a time, whatever order the threads are woken in.
TEST(TurnQueue, WaitersRunInTheOrderTheyLinedUp) {
  constexpr int kWaiters = 6;
  TurnQueue queue;
  TurnLog log;
  // Declared before the held turn, so that a failed assertion releases the
  // turn before the threads are joined.
  std::vector<std::jthread> threads;
  std::optional<TurnQueue::Turn> first(queue.line_up());
  first->wait();
  for (int who = 1; who <= kWaiters; ++who) {
    threads.emplace_back([&, who] {
      TurnQueue::Turn turn = queue.line_up();
      turn.wait();
      log.ran(who);
    });
    ASSERT_TRUE(queue.await_waiting(static_cast<std::size_t>(who), deadline()));
  }
  // Nobody passed the turn that is still held.
  EXPECT_TRUE(log.order().empty());
  first.reset();
  threads.clear();
  EXPECT_EQ(log.order(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(log.overlapped());
  EXPECT_EQ(queue.waiting(), 0u);
}

// A place given up before its turn came (the holder had nothing to do after
// all) must not stall the line, wherever in the line it stood.
TEST(TurnQueue, AGivenUpPlaceIsSkipped) {
  TurnQueue queue;
  TurnLog log;
  std::optional<std::jthread> waiter;
  std::optional<TurnQueue::Turn> held(queue.line_up());
  held->wait();
  std::optional<TurnQueue::Turn> given_up_ahead(queue.line_up());
  waiter.emplace([&] {
    TurnQueue::Turn turn = queue.line_up();
    turn.wait();
    log.ran(2);
  });
  ASSERT_TRUE(queue.await_waiting(1, deadline()));
  std::optional<TurnQueue::Turn> given_up_behind(queue.line_up());
  given_up_ahead.reset();  // before its turn came
  held.reset();            // so the waiter's turn comes next
  given_up_behind.reset();
  waiter.reset();
  EXPECT_EQ(log.order(), std::vector<int>{2});

  // A place whose turn had already come, given up without waiting.
  std::optional<TurnQueue::Turn> at_the_front(queue.line_up());
  at_the_front.reset();
  TurnQueue::Turn after = queue.line_up();
  after.wait();
  EXPECT_EQ(queue.waiting(), 0u);
}

TEST(TurnQueue, AMovedTurnEndsOnlyWithItsLastOwner) {
  TurnQueue queue;
  std::atomic<bool> second_began{false};
  std::optional<std::jthread> second;
  std::optional<TurnQueue::Turn> moved;
  {
    TurnQueue::Turn original = queue.line_up();
    original.wait();
    moved.emplace(std::move(original));
  }  // the moved-from husk goes here
  second.emplace([&] {
    TurnQueue::Turn turn = queue.line_up();
    turn.wait();
    second_began = true;
  });
  ASSERT_TRUE(queue.await_waiting(1, deadline()));
  EXPECT_FALSE(second_began);
  moved.reset();
  second.reset();
  EXPECT_TRUE(second_began);
}

}  // namespace
}  // namespace vidora
