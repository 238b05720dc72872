// The one application handle of the tests and benchmarks: it records every
// event with its parsed payload, lets a caller wait for events, and runs
// tasks inline or on the shells' own task threads.
//
// Thread safety: `emit` may be called from any thread (a batch emits from
// its workers); the hook runs on the emitting thread, before the event is
// recorded, with whatever locks the emitter holds. Set the hook before the
// first event can come.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/app_handle.h"
#include "bridge/package_info.h"
#include "bridge/task_runtime.h"

namespace vidora::testing {

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
};

/// Where the handle runs asynchronous commands.
enum class TaskMode { kInvalid, kInline, kPool };

class RecordingApp final : public AppHandle {
 public:
  explicit RecordingApp(TaskMode mode = TaskMode::kInline) : tasks_(make_tasks(mode)) {}

  /// Called for every event as it is emitted.
  std::function<void(const RecordedEvent&)> on_event;

  [[nodiscard]] const PackageInfo& package_info() const override { return package_; }
  [[nodiscard]] TaskRuntime& tasks() override { return *tasks_; }
  [[nodiscard]] const update::UpdaterSettings& updater_settings() const override { return updater; }
  /// Never ends the test: it only counts the request.
  [[nodiscard]] std::string restart() override {
    ++restarts;
    return "restarting is not possible in tests";
  }

  /// What updater_settings() answers; tests point it at servers of theirs.
  update::UpdaterSettings updater = built_in_updater_settings();
  std::atomic<int> restarts{0};

  /// Waits until `count` events `name` have been recorded, for at most
  /// `limit`; every event so far. A batch that never ends shows as a missing
  /// event instead of a hanging suite.
  std::vector<RecordedEvent> wait_for(std::string_view name, std::size_t count = 1,
                                      std::chrono::seconds limit = std::chrono::minutes(3)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return count_locked(name) >= count; });
    return events_;
  }
  /// wait_for("batch-done", count).
  std::vector<RecordedEvent> wait_for_done(std::size_t count = 1) {
    return wait_for("batch-done", count);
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

 protected:
  bool send_event(std::string_view name, std::string payload_json) override {
    RecordedEvent event{std::string(name), nlohmann::json::parse(payload_json)};
    if (on_event) on_event(event);
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
    return true;
  }

 private:
  class InlineTasks final : public TaskRuntime {
   public:
    std::expected<void, std::string> spawn(std::function<void()> task) override {
      task();
      return {};
    }
  };

  static std::unique_ptr<TaskRuntime> make_tasks(TaskMode mode) {
    if (mode == TaskMode::kPool) return std::make_unique<TaskThreads>();
    return std::make_unique<InlineTasks>();
  }

  std::size_t count_locked(std::string_view name) const {
    std::size_t count = 0;
    for (const RecordedEvent& event : events_) count += event.name == name ? 1 : 0;
    return count;
  }

  const PackageInfo package_ = built_in_package_info();
  std::unique_ptr<TaskRuntime> tasks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

}  // namespace vidora::testing
