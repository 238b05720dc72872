#include "update/update_commands.h"

#include <atomic>
#include <cstdlib>
#include <utility>

#include "core/json_writer.h"
#include "platform/release_install.h"
#include "platform/system_info.h"
#include "update/minisign.h"
#include "update/update_error.h"
#include "update/updater.h"

namespace vidora::update {
namespace {

// Set while an installation runs; only update_install changes it, always by
// an atomic exchange, so of two calls exactly one gets through.
std::atomic<bool> update_running{false};

constexpr const char* kExportRunning =
    "Termine ou cancele a exportação em andamento antes de atualizar.";
constexpr const char* kAlreadyRunning = "A atualização já está em andamento.";
constexpr const char* kUpToDate = "O Vidora já está na versão mais recente.";

std::expected<SemanticVersion, std::string> running_version(std::string_view text) {
  auto version = parse_semantic_version(text);
  if (!version) {
    return std::unexpected("the running version \"" + std::string(text) +
                           "\" is not a semantic version");
  }
  return *version;
}

std::string progress_payload(std::uint64_t done, std::optional<std::uint64_t> total) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("done").u64(done);
  writer.key("total");
  if (total) {
    writer.u64(*total);
  } else {
    writer.null();
  }
  writer.end_object();
  return writer.take();
}

// Everything after the guards; any text it returns is the user's sentence.
std::string install_newer_release(const UpdaterSettings& settings, std::string_view current_version,
                                  const InstallHost& host) {
  auto current = running_version(current_version);
  if (!current) return update_error_message(current.error());
  auto release = check_for_release(settings, *current);
  if (!release) return update_error_message(release.error());
  if (!*release) return kUpToDate;

  auto bytes = download_release(
      settings, (*release)->download,
      [&host](std::uint64_t done, std::optional<std::uint64_t> total) {
        host.events->emit("update_progress", progress_payload(done, total));
      },
      [&host] { host.events->emit("update_installing", ""); });
  if (!bytes) return update_error_message(bytes.error());
  // Nothing of the release is written anywhere before this holds.
  if (auto verified = verify_minisign(*bytes, (*release)->download.signature, settings.public_key);
      !verified) {
    return update_error_message(verified.error());
  }
  const std::optional<std::filesystem::path> executable = executable_path();
  if (!executable) {
    return update_error_message("cannot find the running program's file to replace");
  }
  auto installed = install_release(*executable, *bytes, settings.install_mode);
  if (!installed) {
    return update_error_message("cannot install the release: " + installed.error().text());
  }
  // The installer replaces this program and starts it again; it may only
  // do so once this process has gone.
  if (*installed == ReleaseInstalled::kInstallerRunning) std::_Exit(0);
  return update_error_message("cannot start the new version: " + host.restart());
}

}  // namespace

std::expected<std::optional<UpdateInfo>, std::string> check_for_update(
    const UpdaterSettings& settings, std::string_view current_version) {
  auto current = running_version(current_version);
  if (!current) return std::unexpected(update_error_message(current.error()));
  auto release = check_for_release(settings, *current);
  if (!release) return std::unexpected(update_error_message(release.error()));
  if (!*release) return std::nullopt;
  const ReleaseManifest& manifest = (*release)->manifest;
  return UpdateInfo{manifest.version_text, std::string(current_version),
                    manifest.notes.value_or(""),
                    manifest.pub_date ? display_date(*manifest.pub_date) : ""};
}

std::string update_install(const UpdaterSettings& settings, std::string_view current_version,
                           const InstallHost& host) {
  if (host.export_running()) return kExportRunning;
  if (update_running.exchange(true)) return kAlreadyRunning;
  // Freed on every way out, an exception included: a failed installation
  // must never keep the next one from starting. A successful one ends the
  // process without coming back here.
  struct FreeOnExit {
    ~FreeOnExit() { update_running.exchange(false); }
  } free_on_exit;
  // A batch that started between the first look and the exchange counted
  // itself as running before it read this flag, so one of the two sees the
  // other: this second look, or the batch's own refusal.
  if (host.export_running()) return kExportRunning;
  return install_newer_release(settings, current_version, host);
}

bool installation_under_way() { return update_running.load(); }

}  // namespace vidora::update
