/*
 * Restarts by launching the program anew with its saved arguments, then ending this process.
 */
#include "bridge/shell_app.h"

#include <cstdlib>

#include "platform/self_restart.h"

namespace vidora {

std::string ShellApp::restart() {
  auto started = start_program_anew(arguments_);
  // When the launch fails, the system's text is returned and this process keeps running.
  if (!started) return started.error().text();
  before_restart();
  // _Exit skips destructors and atexit handlers, so nothing that running threads still use is torn
  // down.
  std::_Exit(0);
}

}  // namespace vidora
