// An application handle for tests of the batch export: it records every
// event with its parsed payload and lets a test wait for "batch-done".
//
// Thread safety: `emit` may be called from any thread (a batch emits from
// its workers); the hook runs on the emitting thread, before the event is
// recorded, with whatever locks the emitter holds. Set the hook before the
// batch starts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/app_handle.h"

namespace vidora::testing {

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
};

class RecordingApp : public AppHandle {
 public:
  /// Called for every event as it is emitted.
  std::function<void(const RecordedEvent&)> on_event;

  bool emit(std::string_view name, std::string payload_json) override {
    RecordedEvent event{std::string(name), nlohmann::json::parse(payload_json)};
    if (on_event) on_event(event);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
    return true;
  }

  [[nodiscard]] const PackageInfo& package_info() const override { return package_; }
  [[nodiscard]] TaskRuntime& tasks() override { return tasks_; }

  /// Waits until `count` "batch-done" events have been recorded and returns
  /// every event so far. A batch that never ends fails the test after a
  /// generous limit instead of hanging the suite.
  std::vector<RecordedEvent> wait_for_done(std::size_t count = 1) {
    std::unique_lock lock(mutex_);
    bool done = changed_.wait_for(lock, std::chrono::minutes(3),
                                  [&] { return done_count_locked() >= count; });
    EXPECT_TRUE(done) << "no batch-done";
    return events_;
  }

  [[nodiscard]] std::vector<RecordedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  /// Forgets the events recorded so far.
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  class InlineTasks : public TaskRuntime {
   public:
    void spawn(std::function<void()> task) override { task(); }
  };

  std::size_t done_count_locked() const {
    std::size_t count = 0;
    for (const RecordedEvent& event : events_) count += event.name == "batch-done" ? 1 : 0;
    return count;
  }

  PackageInfo package_{"vidora", "0.0.0"};
  InlineTasks tasks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace vidora::testing
