/*
 * Looks up a call's command by exact name and runs its body through run_command, which turns any
 * exception into a rejection. The answer is sent either on the calling thread or from a task on
 * the app's runtime, and each named call gets exactly one answer.
 */
#include "bridge/dispatcher.h"

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <utility>

#include "bridge/arguments.h"

namespace vidora {

const Command* find_command(std::string_view name) {
  // A linear scan that returns the first entry whose name is byte-for-byte equal.
  for (const Command& entry : command_table()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

Answer run_command(const Command& command, const nlohmann::json& args, AppHandle& app,
                   AppState& state) {
  try {
    return command.run(args, app, state);
  } catch (const std::exception& error) {
    return reject(error.what());
  } catch (...) {
    return reject(fmt::format("command `{}` failed in an unknown way", command.name));
  }
}

bool invoke_handler(Call call, AppHandle& app, AppState& state) {
  const Command* command = find_command(call.command);
  if (command == nullptr) return false;

  if (command->mode == RunMode::kTask) {
    // The Call is shared rather than moved into the task, because a failed spawn drops the task
    // and this path still needs respond to send the rejection.
    auto shared = std::make_shared<Call>(std::move(call));
    // app and state are captured by reference, so they must outlive every task spawned here.
    auto spawned = app.tasks().spawn([shared, command, &app, &state] {
      shared->respond(run_command(*command, shared->args, app, state));
    });
    // When spawn fails the task never runs, and this rejection is the call's only answer.
    if (!spawned) {
      shared->respond(
          reject(fmt::format("cannot start a thread for this call: {}", spawned.error())));
    }
    return true;
  }
  call.respond(run_command(*command, call.args, app, state));
  return true;
}

}  // namespace vidora
