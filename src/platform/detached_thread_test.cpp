#include "platform/detached_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vidora {
namespace {

// What the threads report; each holds a share, so none outlives it.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> runs;
  std::set<std::thread::id> threads;
  int finished = 0;
};

TEST(DetachedThread, ManyStartedAtOnceEachRunTheirOwnWorkOnce) {
  // Started as fast as they can be, so that most are let go before they
  // have run: the moment at which the thread library beneath std::thread
  // on Windows could start one with a null argument.
  constexpr int kThreads = 64;
  auto reports = std::make_shared<Reports>();
  reports->runs.assign(kThreads, 0);
  for (int i = 0; i < kThreads; ++i) {
    // Work that can only be moved, as a connection is.
    auto index = std::make_unique<int>(i);
    ASSERT_TRUE(start_detached_thread([reports, index = std::move(index)] {
      std::lock_guard lock(reports->mutex);
      ++reports->runs[*index];
      reports->threads.insert(std::this_thread::get_id());
      ++reports->finished;
      reports->changed.notify_all();
    }));
  }
  std::unique_lock lock(reports->mutex);
  ASSERT_TRUE(reports->changed.wait_for(lock, std::chrono::seconds(60),
                                        [&] { return reports->finished == kThreads; }));
  EXPECT_EQ(reports->runs, std::vector<int>(kThreads, 1));
  EXPECT_FALSE(reports->threads.contains(std::this_thread::get_id()));
}

}  // namespace
}  // namespace vidora
