// vidora-headless: the core's start-up and dispatcher without a window, for
// automated tests of the whole core. It speaks JSON lines:
//   out first:  {"ready":true,"mediaPort":<port>}
//   in:         {"id":<number>,"cmd":"<name>","args":{...}}   (args optional)
//   out:        {"id":<number>,"ok":true,"value":<json>}
//               {"id":<number>,"ok":false,"error":<json>}
//   events out: {"event":"<name>","payload":<json>}
// Each call runs on a thread of its own, as the desktop shell delivers them,
// so a long command blocks only its own caller. End of input stands for the
// window being closed: the process ends at once.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/package_info.h"
#include "app/startup.h"
#include "bridge/dispatcher.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "shell/headless/json_lines.h"

namespace vidora::headless {
namespace {

constexpr const char* kUsage = "usage: vidora-headless [--page-origin <origin>]...\n";

struct Options {
  StartupOptions startup;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--page-origin" && i + 1 < argc) {
      options.startup.page_origins.emplace_back(argv[++i]);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// Serves one request line; runs on its own thread.
void serve_line(const std::string& line, AppHandle& app, AppState& state, LineWriter& out) {
  try {
    nlohmann::json request = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!request.is_object() || !request.contains("id") || !request["id"].is_number() ||
        !request.contains("cmd") || !request["cmd"].is_string()) {
      out.write_line(answer_line(
          "null", Answer{false, json_quote("invalid request line: expected "
                                           "{\"id\":<number>,\"cmd\":<string>,\"args\":{...}}")}));
      return;
    }
    std::string id_json = request["id"].dump();
    Call call;
    call.command = request["cmd"].get<std::string>();
    if (auto args = request.find("args"); args != request.end()) call.args = std::move(*args);
    call.respond = [&out, id_json](Answer answer) { out.write_line(answer_line(id_json, answer)); };
    std::string name = call.command;
    if (!invoke_handler(std::move(call), app, state)) {
      out.write_line(answer_line(
          id_json, Answer{false, json_quote(fmt::format("unknown command `{}`", name))}));
    }
  } catch (const std::exception& error) {
    out.write_line(answer_line("null", Answer{false, json_quote(error.what())}));
  }
}

int run(int argc, char** argv) {
  std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto state = start_core(options->startup);
  if (!state) {
    std::fprintf(stderr, "%s\n", startup_failure_report(state.error()).c_str());
    return kStartupFailureExitStatus;
  }
  // These locals are never destroyed: the process ends with _Exit below,
  // while detached call threads may still use them.
  LineWriter out(stdout);
  HeadlessApp app(out, built_in_package_info());
  out.write_line(fmt::format("{{\"ready\":true,\"mediaPort\":{}}}", (*state)->media_port));

  AppState& shared = **state;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (trim(line).empty()) continue;
    // Detached: a call ends by itself, or with the process.
    std::thread([line, &app, &shared, &out] { serve_line(line, app, shared, out); }).detach();
  }
  // The "window" closed: end now, without waiting for running calls or
  // tearing down shared state that their threads still use.
  std::fflush(stdout);
  std::_Exit(0);
}

}  // namespace
}  // namespace vidora::headless

int main(int argc, char** argv) {
  try {
    return vidora::headless::run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "Erro ao iniciar Vidora: \"%s\"\n", error.what());
    return vidora::kStartupFailureExitStatus;
  }
}
