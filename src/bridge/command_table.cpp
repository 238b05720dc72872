// The commands of the page, in one table. Each entry adapts the page's JSON
// arguments to its body's typed parameters and the body's result to JSON; the
// bodies live in the subsystems that own the work.
#include "bridge/arguments.h"
#include "bridge/dispatcher.h"
#include "bridge/shell_commands.h"
#include "core/json_writer.h"
#include "export/export_commands.h"
#include "export/running_batches.h"
#include "filters/analyze_video.h"
#include "filters/exposure.h"
#include "filters/preset.h"
#include "media/preview.h"
#include "media/scan.h"
#include "update/update_commands.h"

namespace vidora {
namespace {

using nlohmann::json;

// A command that hands its one text argument to the opener and answers null.
Answer run_opener_command(const json& args, std::string_view command, std::string_view key,
                          Expected<void> (*body)(const std::string&)) {
  // Shared by open_site and open_folder. A missing or non-string argument and the opener's own
  // failure both reject with their text, and success answers JSON null.
  auto text = take_string(args, command, key);
  if (!text) return reject(text.error().message);
  auto opened = body(*text);
  if (!opened) return reject(opened.error().message);
  return resolve_null();
}

Answer run_open_site(const json& args, AppHandle& /*app*/, AppState& /*state*/) {
  return run_opener_command(args, "open_site", "url", open_site);
}

Answer run_open_folder(const json& args, AppHandle& /*app*/, AppState& /*state*/) {
  return run_opener_command(args, "open_folder", "path", open_folder);
}

// The version text is quoted so the page receives a JSON string.
Answer run_app_version(const json& /*args*/, AppHandle& app, AppState& /*state*/) {
  return resolve(json_quote(app_version(app.package_info())));
}

// prepare_preview_proxy yields a URL or an error, and the URL is quoted into a JSON string.
Answer run_prepare_preview_proxy(const json& args, AppHandle& /*app*/, AppState& state) {
  auto id = take_string(args, "prepare_preview_proxy", "id");
  if (!id) return reject(id.error().message);
  auto url = prepare_preview_proxy(*id, state);
  if (!url) return reject(url.error().message);
  return resolve(json_quote(*url));
}

// Takes no arguments. The presets are serialized into a writer, and take() hands over the finished
// JSON text.
Answer run_get_presets(const json& /*args*/, AppHandle& /*app*/, AppState& /*state*/) {
  JsonWriter writer;
  serialize_presets(get_presets(), writer);
  return resolve(writer.take());
}

Answer run_scan_folder(const json& args, AppHandle& /*app*/, AppState& state) {
  auto path = take_string(args, "scan_folder", "path");
  if (!path) return reject(path.error().message);
  // The scan runs on the calling thread, so invoke_handler returns only after the folder has been
  // read and answered.
  auto videos = scan_folder(*path, state);
  if (!videos) return reject(videos.error().message);
  JsonWriter writer;
  serialize_video_items(*videos, writer);
  return resolve(writer.take());
}

Answer run_analyze_video(const json& args, AppHandle& /*app*/, AppState& state) {
  auto id = take_string(args, "analyze_video", "id");
  if (!id) return reject(id.error().message);
  auto result = analyze_video(*id, state);
  if (!result) return reject(result.error().message);
  JsonWriter writer;
  serialize_analysis_result(*result, writer);
  return resolve(writer.take());
}

Answer run_start_batch_export(const json& args, AppHandle& app, AppState& state) {
  // take_value accepts any kind of value, since req is an object. Its shape is checked by
  // parse_export_request, whose failure is wrapped by refusal so the message names the command and
  // "req" like every other argument error.
  auto req = take_value(args, "start_batch_export", "req");
  if (!req) return reject(req.error().message);
  auto request = parse_export_request(**req);
  if (!request) {
    return reject(refusal("start_batch_export", "req", request.error().message).message);
  }
  // installation_under_way is passed uncalled, as a callable, rather than as a value computed
  // here.
  auto started = start_batch_export(*request, app, state, update::installation_under_way);
  if (!started) return reject(started.error().message);
  return resolve_null();
}

// Ignores its arguments and always answers null, since cancel_batch_export returns nothing to
// report.
Answer run_cancel_batch_export(const json& /*args*/, AppHandle& /*app*/, AppState& state) {
  cancel_batch_export(state);
  return resolve_null();
}

// The result is an expected holding an optional. An error rejects with its string, an empty
// optional answers null, and otherwise the update's info is serialized as the value.
Answer run_update_check(const json& /*args*/, AppHandle& app, AppState& /*state*/) {
  auto update = update::check_for_update(app.updater_settings(), app.package_info().version);
  if (!update) return reject(update.error());
  if (!*update) return resolve_null();
  return resolve(update::serialize_update_info(**update));
}

Answer run_update_install(const json& /*args*/, AppHandle& app, AppState& /*state*/) {
  // The host gives the installer the app, export_running and a restart callback that captures app
  // by reference. Whatever text update_install returns is sent as a rejection, so this command
  // never resolves.
  const update::InstallHost host{&app, export_running, [&app] { return app.restart(); }};
  return reject(update::update_install(app.updater_settings(), app.package_info().version, host));
}

}  // namespace

// The calling-thread commands block the thread that invoked invoke_handler. update_check and
// update_install are spawned on the task runtime and answer later. find_command returns the first
// exact match, so a duplicate name would leave later entries unreachable.
std::span<const Command> command_table() {
  static const Command kCommands[] = {
      {"open_site", RunMode::kCallingThread, run_open_site},
      {"open_folder", RunMode::kCallingThread, run_open_folder},
      {"app_version", RunMode::kCallingThread, run_app_version},
      {"get_presets", RunMode::kCallingThread, run_get_presets},
      {"scan_folder", RunMode::kCallingThread, run_scan_folder},
      {"analyze_video", RunMode::kCallingThread, run_analyze_video},
      {"prepare_preview_proxy", RunMode::kCallingThread, run_prepare_preview_proxy},
      {"start_batch_export", RunMode::kCallingThread, run_start_batch_export},
      {"cancel_batch_export", RunMode::kCallingThread, run_cancel_batch_export},
      {"update_check", RunMode::kTask, run_update_check},
      {"update_install", RunMode::kTask, run_update_install},
  };
  // The static array lives until the program ends, so the span stays valid for every caller.
  return kCommands;
}

}  // namespace vidora
