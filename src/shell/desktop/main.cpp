// vidora: the program, in its window.
//
// Start-up: the core's steps shared with every shell (the media server and
// AppState), the application context built on a thread with a large stack
// while this thread waits, then GTK and the one window, whose main loop runs
// until the window is closed. A failure before the loop runs is reported on
// standard error as `<message>: "<inner>"` and ends the process with status
// 101; no window stays open after one. Later, the window outlives a web
// process that dies now and then, and only one that keeps dying ends the
// program the same way (page_recovery.h).
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/dispatcher.h"
#include "config/identity.h"
#include "page/page_files.h"
#include "platform/large_stack_thread.h"
#include "shell/desktop/app_context.h"
#include "shell/desktop/desktop_app.h"
#include "shell/desktop/main_window.h"
#include "startup/startup.h"

namespace vidora::desktop {
namespace {

constexpr const char* kShellFailure = "Erro ao iniciar Vidora";
// Building the context meets only fixed values, but on a platform whose
// threads start with a small stack it must not be the one to run out.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

[[noreturn]] void fail(const StartupFailure& failure) {
  std::fprintf(stderr, "%s\n", startup_failure_report(failure).c_str());
  std::_Exit(kStartupFailureExitStatus);
}

AppContext build_context() {
  std::optional<std::expected<AppContext, std::string>> built;
  auto ran = run_on_large_stack(kContextStackBytes, [&built] {
    built = generated_context(PageTable{page::page_file, page::page_media_type});
  });
  if (!ran) fail({"Falha ao montar o contexto da aplicação", ran.error().text()});
  if (!*built) fail({"Falha ao montar o contexto da aplicação", built->error()});
  return std::move(**built);
}

std::string no_display_reason() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0')) {
    return "no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  return std::string("cannot open the display ") +
         (display != nullptr && *display != '\0' ? display : wayland);
}

[[noreturn]] void run(int argc, char** argv) {
  StartupOptions options;
  options.page_origins.emplace_back(kPageOrigin);
  auto state = start_core(options);
  if (!state) fail(state.error());

  // The context and everything the window refers to are never destroyed:
  // the process ends with _Exit while detached call threads may still run.
  static const AppContext context = build_context();
  static DesktopApp app(context.package, std::vector<std::string>(argv + 1, argv + argc));

  // The desktop entry and the window manager know the program by this name.
  g_set_prgname(std::string(config::identifier()).c_str());
  if (!gtk_init_check(&argc, &argv)) fail({kShellFailure, no_display_reason()});
  AppState& shared = **state;
  auto window = MainWindow::open(
      context, [&shared](Call call) { return invoke_handler(std::move(call), app, shared); });
  if (!window) fail({kShellFailure, window.error()});
  app.attach((*window)->channel());
  static_cast<void>(window->release());  // lives until the process ends

  gtk_main();
  // The window was closed: end without waiting for running calls, batches
  // or encoders, and without tearing down what their threads still use.
  std::_Exit(0);
}

}  // namespace
}  // namespace vidora::desktop

int main(int argc, char** argv) {
  try {
    vidora::desktop::run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Erro ao iniciar Vidora: \"%s\"\n", error.what());
    return vidora::kStartupFailureExitStatus;
  }
}
