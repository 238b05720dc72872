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

#include "bridge/dispatcher.h"
#include "recording_app.h"
#include "state/app_state.h"

namespace vidora::testing {

inline Answer call_command(std::string command, nlohmann::json args, AppState& state) {
  RecordingApp app;
  Answer answer;
  Call call{std::move(command), std::move(args), [&](Answer a) { answer = std::move(a); }};
  EXPECT_TRUE(invoke_handler(std::move(call), app, state));
  return answer;
}

}  // namespace vidora::testing
