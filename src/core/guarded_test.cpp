/*
 * Exercises Guarded's poisoning rule: an Access destroyed with more uncaught exceptions than when
 * it was made marks the value poisoned for good, while any other exception timing leaves it
 * unpoisoned. The tests also check that later holders still get the value as it was left, that
 * poison belongs to one instance, and that the mutex makes threads take turns.
 */
#include "core/guarded.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vidora {
namespace {

// Leaves a critical section of `guarded` through an exception after
// changing the value.
template <typename T, typename Change>
void fail_inside(Guarded<T>& guarded, Change change) {
  // The Access lives inside the try, so its destructor runs during unwinding with one uncaught
  // exception against zero at entry, which poisons.
  try {
    auto value = guarded.lock();
    change(*value);
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(Guarded, StartsUnpoisonedWithTheGivenValue) {
  Guarded<std::string> guarded("start");
  auto value = guarded.lock();
  EXPECT_FALSE(value.poisoned());
  EXPECT_EQ(*value, "start");
  EXPECT_EQ(value->size(), 5u);
}

TEST(Guarded, NormalUseNeverPoisons) {
  Guarded<int> guarded(0);
  for (int i = 0; i < 3; ++i) {
    auto value = guarded.lock();
    ++*value;
  }
  auto value = guarded.lock();
  EXPECT_FALSE(value.poisoned());
  EXPECT_EQ(*value, 3);
}

TEST(Guarded, ExceptionLeavingTheSectionPoisonsForGood) {
  Guarded<std::vector<int>> guarded;
  fail_inside(guarded, [](std::vector<int>& v) { v.push_back(7); });
  for (int round = 0; round < 2; ++round) {
    auto value = guarded.lock();
    EXPECT_TRUE(value.poisoned()) << "round " << round;
    // Later users still get the lock and the value as the failed holder left it.
    ASSERT_EQ(value->size(), 1u);
    EXPECT_EQ(value->front(), 7);
  }
}

// By the time value is destroyed the exception has already been caught, so the count is back to
// its entry value of zero.
TEST(Guarded, ExceptionCaughtInsideTheSectionDoesNotPoison) {
  Guarded<int> guarded(1);
  {
    auto value = guarded.lock();
    try {
      throw std::runtime_error("handled inside");
    } catch (const std::runtime_error&) {
      *value = 2;
    }
  }
  auto value = guarded.lock();
  EXPECT_FALSE(value.poisoned());
  EXPECT_EQ(*value, 2);
}

// Inside the handler uncaught_exceptions() is zero, both when the Access is made and when it ends.
TEST(Guarded, ExceptionBeforeTakingTheLockDoesNotPoison) {
  Guarded<int> guarded(1);
  try {
    throw std::runtime_error("outside");
  } catch (const std::runtime_error&) {
    // The lock is taken and released normally while an exception is being
    // handled; that holder did not fail.
    auto value = guarded.lock();
    *value = 5;
  }
  EXPECT_FALSE(guarded.lock().poisoned());
}

struct Unwinder {
  Guarded<int>* guarded;
  // Takes and releases the lock while the stack unwinds.
  ~Unwinder() {
    auto value = guarded->lock();
    *value = 9;
  }
};

// Here the Access is made while the exception is already uncaught, so entry and exit both count
// one; comparing against the entry count rather than against zero is what keeps this holder from
// poisoning.
TEST(Guarded, LockUsedByADestructorDuringUnwindingDoesNotPoison) {
  Guarded<int> guarded(0);
  try {
    Unwinder unwinder{&guarded};
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  auto value = guarded.lock();
  EXPECT_FALSE(value.poisoned());
  EXPECT_EQ(*value, 9);
}

TEST(Guarded, PoisonIsPerGuardedValue) {
  Guarded<int> failed(0);
  Guarded<int> other(0);
  fail_inside(failed, [](int& v) { v = 1; });
  EXPECT_TRUE(failed.lock().poisoned());
  EXPECT_FALSE(other.lock().poisoned());
}

TEST(Guarded, ThreadsTakeTurns) {
  Guarded<std::map<int, int>> guarded;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 1000;
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&guarded, t] {
      for (int i = 0; i < kPerThread; ++i) {
        auto value = guarded.lock();
        ++(*value)[t];
        ++(*value)[-1];
      }
    });
  }
  // Clearing the vector of jthreads joins every thread before the totals are read; key -1 is
  // shared by all four threads and would come up short of 4000 if increments raced.
  threads.clear();
  auto value = guarded.lock();
  EXPECT_EQ((*value)[-1], kThreads * kPerThread);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ((*value)[t], kPerThread);
}

TEST(Guarded, FailureOnAnotherThreadIsSeenHere) {
  Guarded<int> guarded(0);
  // join() orders the worker's poisoning store before this read, so the relaxed flag is seen here.
  std::jthread([&guarded] { fail_inside(guarded, [](int& v) { v = 4; }); }).join();
  auto value = guarded.lock();
  EXPECT_TRUE(value.poisoned());
  EXPECT_EQ(*value, 4);
}

}  // namespace
}  // namespace vidora
