// vidora-headless: the core's start-up and dispatcher without a window, for
// automated tests of the whole core. It speaks JSON lines:
//   out first:  {"ready":true,"mediaPort":<port>}
//   in:         {"id":<number>,"cmd":"<name>","args":{...}}   (args optional)
//   out:        {"id":<number>,"ok":true,"value":<json>}
//               {"id":<number>,"ok":false,"error":<json>}
//   events out: {"event":"<name>","payload":<json>}
// Each call runs on a thread of its own, as the desktop shell delivers them,
// so a long command blocks only its own caller. One writer thread owns
// standard output; reading requests never waits for it. End of input stands
// for the window being closed: the lines already queued are written, then the
// process ends without waiting for running calls.
//
// `--page <path>` instead prints the embedded page file at that path and
// exits, starting nothing: test drivers serve the page from what it prints.
// A build without the page table (the Windows one) says so and fails.
//
// `--update-endpoint <url>`, `--update-pubkey <base64>` and `--update-ca
// <PEM file>` point the updater at a test's own server, key and certificate
// authority (trusted beside the system's), and `--update-stall-limit
// <milliseconds>` shortens how long its requests wait for a silent server;
// the desktop program only ever uses its built-in settings.
#include <fmt/format.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/call_threads.h"
#include "bridge/dispatcher.h"
#include "bridge/package_info.h"
#ifdef VIDORA_HAS_PAGE_FILES
#include "page/page_files.h"
#endif
#include "platform/native_path.h"
#include "platform/program_arguments.h"
#include "shell/headless/json_lines.h"
#include "shell/headless/line_writer.h"
#include "shell/headless/request_loop.h"
#include "startup/startup.h"

namespace vidora::headless {
namespace {

constexpr const char* kUsage =
    "usage: vidora-headless [--page-origin <origin>]... [--update-endpoint <url>]\n"
    "                       [--update-pubkey <base64>] [--update-ca <PEM file>]\n"
    "                       [--update-stall-limit <milliseconds>]\n"
    "       vidora-headless --page <path>\n";

struct Options {
  StartupOptions startup;
  update::UpdaterSettings updater = built_in_updater_settings();
  /// Print this page file and exit instead of serving.
  std::optional<std::string> page_path;
};

// A whole number of milliseconds above zero.
std::optional<std::chrono::milliseconds> positive_milliseconds(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return std::chrono::milliseconds(value);
}

std::optional<Options> parse_options(const std::vector<std::string>& arguments) {
  Options options;
  bool endpoint_given = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view arg = arguments[i];
    const bool has_value = i + 1 < arguments.size();
    if (arg == "--page-origin" && has_value) {
      options.startup.page_origins.emplace_back(arguments[++i]);
    } else if (arg == "--update-endpoint" && has_value) {
      // The first given replaces the built-in one; more are asked in order.
      if (!endpoint_given) options.updater.endpoints.clear();
      endpoint_given = true;
      options.updater.endpoints.emplace_back(arguments[++i]);
    } else if (arg == "--update-pubkey" && has_value) {
      options.updater.public_key = arguments[++i];
    } else if (arg == "--update-ca" && has_value) {
      options.updater.extra_ca_file = path_from_utf8(arguments[++i]);
    } else if (arg == "--update-stall-limit" && has_value) {
      std::optional<std::chrono::milliseconds> limit = positive_milliseconds(arguments[++i]);
      if (!limit) return std::nullopt;
      options.updater.stall_time_limit = *limit;
    } else if (arg == "--page" && has_value && !options.page_path) {
      options.page_path = arguments[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// Writes the page file at `path` to standard output, unchanged.
int print_page_file(std::string_view path) {
#ifndef VIDORA_HAS_PAGE_FILES
  static_cast<void>(path);
  std::fputs("vidora-headless: this build holds no page files\n", stderr);
  return 1;
#else
  std::optional<std::string> content = page::page_file(path);
  if (!content) {
    std::fprintf(stderr, "vidora-headless: no page file at \"%.*s\"\n",
                 static_cast<int>(path.size()), path.data());
    return 1;
  }
  if (std::fwrite(content->data(), 1, content->size(), stdout) != content->size() ||
      std::fflush(stdout) != 0) {
    std::fputs("vidora-headless: cannot write the page file\n", stderr);
    return 1;
  }
  return 0;
#endif
}

int run(int argc, char** argv) {
  // Requests come through std::cin on its own buffer, not stdio's, and
  // untied from std::cout: a read must never flush output, which blocks for
  // as long as the client does not read.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  use_binary_standard_streams();
  const std::vector<std::string> arguments = program_arguments(argc, argv);
  std::optional<Options> options = parse_options(arguments);
  if (!options) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (options->page_path) return print_page_file(*options->page_path);
  auto state = start_core(options->startup);
  if (!state) {
    std::fprintf(stderr, "%s\n", startup_failure_report(state.error()).c_str());
    return kStartupFailureExitStatus;
  }
  // These locals are never destroyed: the process ends with _Exit below,
  // while detached call threads may still use them.
  LineWriter out(stdout);
  HeadlessApp app(out, built_in_package_info(), options->updater, arguments,
                  [&out] { out.drain(); });
  out.push(fmt::format("{{\"ready\":true,\"mediaPort\":{}}}", (*state)->media_port));

  AppState& shared = **state;
  CallThreads call_threads;
  serve_requests(
      std::cin, out, [&call_threads](auto work) { return call_threads.start(std::move(work)); },
      [&app, &shared](Call call) { return invoke_handler(std::move(call), app, shared); });
  // The "window" closed: write the answers that are ready, then end without
  // waiting for running calls or tearing down shared state that their
  // threads still use.
  out.drain();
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
