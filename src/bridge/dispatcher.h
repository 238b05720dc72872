// The command dispatcher: the core's side of the page's bridge.
//
// The dispatcher keeps no state. Commands that run on the calling thread
// block it until their body has ended; task commands are handed to the
// application's task runtime and answer later.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "bridge/app_handle.h"
#include "bridge/call.h"
#include "state/app_state.h"

namespace vidora {

enum class RunMode { kInvalid, kCallingThread, kTask };

struct Command {
  std::string_view name;
  RunMode mode;
  /// Takes the arguments, runs the body and builds the answer.
  Answer (*run)(const nlohmann::json& args, AppHandle& app, AppState& state);
};

/// The table of every command the page may call.
[[nodiscard]] std::span<const Command> command_table();

/// The table's entry named `name` (byte for byte, case-sensitively), or
/// null when there is none.
[[nodiscard]] const Command* find_command(std::string_view name);

/// Runs `command`'s body and gives its answer. An exception that leaves the
/// body (memory running out, say) becomes the call's rejection with its
/// text: no task or shell thread is ended by a body.
[[nodiscard]] Answer run_command(const Command& command, const nlohmann::json& args, AppHandle& app,
                                 AppState& state);

/// Handles one call: true when its name is in the table (the call is then
/// answered exactly once, now or by a task); false, with no answer, for a
/// name the table does not hold (matched byte for byte, case-sensitively).
bool invoke_handler(Call call, AppHandle& app, AppState& state);

}  // namespace vidora
