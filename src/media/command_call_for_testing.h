// Test helper: calls a command the way the page does, through the
// dispatcher, on the calling thread, and gives back its one answer.
//
// Safe to use from several threads at once; each call has its own handle.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "app/app_state.h"
#include "bridge/dispatcher.h"

namespace vidora::testing {

// A handle for commands that run on the calling thread and send no events.
class NoApp : public AppHandle {
 public:
  bool emit(std::string_view, std::string) override { return false; }
  const PackageInfo& package_info() const override { return info_; }
  TaskRuntime& tasks() override { std::abort(); }

 private:
  PackageInfo info_;
};

inline Answer call_command(std::string command, nlohmann::json args, AppState& state) {
  NoApp app;
  Answer answer;
  Call call{std::move(command), std::move(args), [&](Answer a) { answer = std::move(a); }};
  EXPECT_TRUE(invoke_handler(std::move(call), app, state));
  return answer;
}

}  // namespace vidora::testing
