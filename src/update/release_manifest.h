// The release manifest that the update endpoint serves, and the choice of
// this build's download from it.
//
// A manifest names the newest release's version, optional notes and
// publication date, and the download address and signature of its installer,
// either per platform ("platforms") or once for every platform (top-level
// "url" and "signature"). Keys other than these are ignored.
//
// All functions are pure and thread-safe; values are plain data. Error texts
// are shown inside the user's failure sentence, which is chosen by the words
// in them (a missing signature must say "signature").
#pragma once

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/rfc3339.h"
#include "update/semantic_version.h"

namespace vidora::update {

struct PlatformRelease {
  /// The installer's download address.
  std::string url;
  /// The installer's signature: Base64 of a whole minisign signature file.
  std::string signature;

  bool operator==(const PlatformRelease&) const = default;
};

struct ReleaseManifest {
  SemanticVersion version;
  /// The manifest's "version" without a leading "v": the text to show.
  std::string version_text;
  std::optional<std::string> notes;
  std::optional<Timestamp> pub_date;
  /// Keyed by platform name, such as "linux-x86_64".
  std::map<std::string, PlatformRelease> platforms;
  /// The top-level "url" and "signature", valid for every platform.
  std::optional<PlatformRelease> everywhere;
};

/// Reads a manifest. "version" is required: a semantic version, which may
/// carry one leading "v" as release tags often do. "notes" and "pub_date"
/// may be absent or null; a "pub_date" that is not RFC 3339 fails. The
/// top-level "url" and "signature" must both be set when "platforms" is
/// absent, and may be given beside it only as a complete pair; when both
/// are missing, the missing "url" is reported. Each "platforms" entry needs
/// both texts too.
[[nodiscard]] std::expected<ReleaseManifest, std::string> parse_release_manifest(
    const nlohmann::json& manifest);

/// The download for the first of `platform_keys` that the manifest lists,
/// else the top-level one; else an error naming the first key.
[[nodiscard]] std::expected<PlatformRelease, std::string> release_for_platform(
    const ReleaseManifest& manifest, std::span<const std::string_view> platform_keys);

/// The keys this build looks for, most specific last: "<os>-<arch>", then,
/// where the system has one installer kind, "<os>-<arch>-<kind>". Linux:
/// "linux-x86_64", "linux-x86_64-bin"; Windows: "windows-x86_64",
/// "windows-x86_64-msi"; macOS: "darwin-aarch64", "darwin-aarch64-app". Other
/// systems give only "<os>-<arch>", with the names the compiler reveals
/// ("freebsd", "i686", "riscv64", ...).
[[nodiscard]] std::span<const std::string_view> running_platform_keys();

}  // namespace vidora::update
