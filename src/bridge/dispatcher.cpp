#include "bridge/dispatcher.h"

#include <memory>
#include <utility>

namespace vidora {

bool invoke_handler(Call call, AppHandle& app, AppState& state) {
  const Command* command = nullptr;
  for (const Command& entry : command_table()) {
    if (entry.name == call.command) {
      command = &entry;
      break;
    }
  }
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
