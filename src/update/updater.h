// The self-updater: finds a newer release at the endpoints and fetches it.
//
// Every call builds its requests afresh and keeps nothing, so checks and a
// download may run at once on different threads. Error texts name what
// failed with the words the user's sentence is chosen by ("error sending
// request", "dns", "connect", "timed out", "could not fetch", "signature").
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "update/release_manifest.h"
#include "update/semantic_version.h"
#include "update/updater_settings.h"

namespace vidora::update {

/// The longest manifest body taken, far above any real manifest (a few
/// hundred bytes): a longer one fails the check instead of filling memory.
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1} << 20;

/// A newer release and this build's download of it.
struct Release {
  ReleaseManifest manifest;
  PlatformRelease download;
};

/// The newer release the first endpoint with a manifest offers; nothing
/// when an endpoint answers 204 or its release is not newer than `current`.
/// A manifest body that cannot be read whole (it breaks off, or is longer
/// than kMaxManifestBytes) or is not JSON ends the check with that error;
/// later endpoints are not asked.
[[nodiscard]] std::expected<std::optional<Release>, std::string> check_for_release(
    const UpdaterSettings& settings, const SemanticVersion& current);

/// Called for every chunk of the release as it arrives: the bytes received
/// so far (this chunk included) and the length the server announced.
using DownloadProgress =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> total)>;

/// The release's bytes, whole; `on_progress` runs for each chunk and
/// `on_downloaded` once when the body has ended. A release longer than
/// `settings.max_release_bytes` fails.
[[nodiscard]] std::expected<std::string, std::string> download_release(
    const UpdaterSettings& settings, const PlatformRelease& download,
    const DownloadProgress& on_progress, const std::function<void()>& on_downloaded);

}  // namespace vidora::update
