#include "bridge/shell_commands.h"

#include <array>

#include "config/identity.h"
#include "platform/opener.h"
#include "platform/process.h"

namespace vidora {
namespace {

Expected<void> start_opener(const std::string& argument) {
  // The opener gets nothing of the program's own input and output: in the
  // headless shell those carry the protocol, and an opener that prints (its
  // help for an argument "--help", say) would write into it. Its complaints
  // still reach the standard error stream.
  ProcessOptions options;
  options.input = InputMode::kEmpty;
  options.output = OutputMode::kDiscard;
  options.error = OutputMode::kInherit;
  options.console = ConsoleWindow::kDefault;
  const std::array<std::string, 1> args = {argument};
  auto started = spawn_detached(opener_program(), args, options);
  if (!started) return fail(started.error().text());
  return {};
}

}  // namespace

bool site_allowed(std::string_view url) {
  for (std::string_view prefix : config::allowed_site_prefixes()) {
    if (url.starts_with(prefix)) return true;
  }
  return false;
}

Expected<void> open_folder(const std::string& path) { return start_opener(path); }

Expected<void> open_site(const std::string& url) {
  if (!site_allowed(url)) return fail("Endereço não permitido.");
  return start_opener(url);
}

std::string app_version(const PackageInfo& package) { return package.version; }

}  // namespace vidora
