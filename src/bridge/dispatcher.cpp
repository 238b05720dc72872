#include "bridge/dispatcher.h"

#include <memory>
#include <utility>

namespace vidora {

const Command* find_command(std::string_view name) {
  for (const Command& entry : command_table()) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool invoke_handler(Call call, AppHandle& app, AppState& state) {
  const Command* command = find_command(call.command);
  if (command == nullptr) return false;

  if (command->mode == RunMode::kTask) {
    auto shared = std::make_shared<Call>(std::move(call));
    app.tasks().spawn([shared, command, &app, &state] {
      shared->respond(command->run(shared->args, app, state));
    });
    return true;
  }
  call.respond(command->run(call.args, app, state));
  return true;
}

}  // namespace vidora
