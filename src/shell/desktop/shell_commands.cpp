#include "shell/desktop/shell_commands.h"

#include <fmt/format.h>

#include <string>
#include <utility>

#include "config/permissions.h"
#include "core/json_writer.h"
#include "shell/desktop/file_dialog.h"

namespace vidora::desktop {
namespace {

namespace command = config::shell_command;

Answer error(std::string_view text) { return Answer{false, json_quote(text)}; }

Answer listen(const Call& call, PageChannel& channel) {
  auto event = call.args.find("event");
  if (!call.args.is_object() || event == call.args.end() || !event->is_string()) {
    return error("invalid args `event` for command `event.listen`: expected a string");
  }
  channel.subscribe(event->get<std::string>());
  return Answer{true, "null"};
}

}  // namespace

void run_shell_command(Call call, const ShellTargets& targets) {
  const std::string_view name = call.command;
  if (name == command::kAppVersion) {
    call.respond(Answer{true, json_quote(targets.package->version)});
  } else if (name == command::kEventListen) {
    call.respond(listen(call, *targets.channel));
  } else if (name == command::kDialogOpen) {
    open_file_dialog(targets.window, call.args, std::move(call.respond));
  } else if (name == command::kWindowStartDragging) {
    // Without a held button there is nothing to drag: the press ended
    // before the page's request arrived, which is no error.
    targets.drag->start();
    call.respond(Answer{true, "null"});
  } else if (name == command::kWindowToggleMaximize) {
    targets.drag->toggle_maximize();
    call.respond(Answer{true, "null"});
  } else {
    // Granted but not built: a permission table ahead of the shell.
    call.respond(error(fmt::format("unknown command `{}`", name)));
  }
}

}  // namespace vidora::desktop
