/*
 * Turns a parsed release manifest into a ReleaseManifest and picks this build's download from it.
 * parse_release_manifest reads version, notes, pub_date, platforms, then the top-level pair, in
 * that order, and returns the first error it meets. Every text field goes through optional_text,
 * which treats a null member as absent and prefixes type errors with the field and its owner.
 * release_for_platform searches the platform map with keys that running_platform_keys fixes at
 * compile time from the target's system and processor macros.
 */
#include "update/release_manifest.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "core/json_reader.h"

// The build's system and processor, in the names release manifests use.
#if defined(_WIN32)
#define VIDORA_UPDATE_OS "windows"
// Only these three systems name an installer kind; the others leave VIDORA_UPDATE_INSTALLER
// undefined and get a single key.
#define VIDORA_UPDATE_INSTALLER "msi"
#elif defined(__APPLE__)
#define VIDORA_UPDATE_OS "darwin"
#define VIDORA_UPDATE_INSTALLER "app"
#elif defined(__linux__)
#define VIDORA_UPDATE_OS "linux"
#define VIDORA_UPDATE_INSTALLER "bin"
#elif defined(__FreeBSD__)
#define VIDORA_UPDATE_OS "freebsd"
#elif defined(__OpenBSD__)
#define VIDORA_UPDATE_OS "openbsd"
#elif defined(__NetBSD__)
#define VIDORA_UPDATE_OS "netbsd"
#else
#define VIDORA_UPDATE_OS "unknown"
#endif

#if defined(__x86_64__) || defined(_M_X64)
#define VIDORA_UPDATE_ARCH "x86_64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define VIDORA_UPDATE_ARCH "aarch64"
#elif defined(__i386__) || defined(_M_IX86)
#define VIDORA_UPDATE_ARCH "i686"
#elif defined(__arm__) || defined(_M_ARM)
#define VIDORA_UPDATE_ARCH "armv7"
#elif defined(__riscv) && __riscv_xlen == 64
#define VIDORA_UPDATE_ARCH "riscv64"
#else
#define VIDORA_UPDATE_ARCH "unknown"
#endif

namespace vidora::update {
namespace {

#if defined(VIDORA_UPDATE_INSTALLER)
// Adjacent literals join at compile time, so on 64-bit x86 Linux this holds "linux-x86_64" then
// "linux-x86_64-bin".
constexpr std::array<std::string_view, 2> kPlatformKeys = {
    VIDORA_UPDATE_OS "-" VIDORA_UPDATE_ARCH,
    VIDORA_UPDATE_OS "-" VIDORA_UPDATE_ARCH "-" VIDORA_UPDATE_INSTALLER};
#else
constexpr std::array<std::string_view, 1> kPlatformKeys = {VIDORA_UPDATE_OS "-" VIDORA_UPDATE_ARCH};
#endif

using Json = nlohmann::json;
using Failure = std::unexpected<std::string>;

/// The member `name` of an object, or null when it is absent or null.
const Json* member(const Json& object, std::string_view name) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::expected<std::optional<std::string>, std::string> optional_text(const Json& object,
                                                                     std::string_view name,
                                                                     std::string_view owner) {
  const Json* value = member(object, name);
  // Absence is not an error here; each caller decides whether the field is required.
  if (value == nullptr) return std::nullopt;
  Expected<std::string> text = json_read::string(*value);
  if (!text)
    return Failure(fmt::format("the `{}` field of {}: {}", name, owner, text.error().message));
  return std::move(*text);
}

std::expected<PlatformRelease, std::string> read_platform(const std::string& key,
                                                          const Json& entry) {
  const std::string owner = fmt::format("the platform `{}`", key);
  if (!entry.is_object()) {
    return Failure(fmt::format("{} is not an object: {}", owner, json_read::describe(entry)));
  }
  PlatformRelease release;
  // Both fields go through the same checks in this order, so an entry missing both reports `url`.
  for (const auto& [name, out] :
       {std::pair{"url", &release.url}, std::pair{"signature", &release.signature}}) {
    auto text = optional_text(entry, name, owner);
    if (!text) return Failure(std::move(text.error()));
    if (!*text) return Failure(fmt::format("the `{}` field was not set on {}", name, owner));
    *out = std::move(**text);
  }
  return release;
}

// The top-level pair; nothing when neither is given.
std::expected<std::optional<PlatformRelease>, std::string> read_everywhere(const Json& manifest) {
  constexpr std::string_view kOwner = "the updater response";
  auto url = optional_text(manifest, "url", kOwner);
  if (!url) return Failure(std::move(url.error()));
  auto signature = optional_text(manifest, "signature", kOwner);
  if (!signature) return Failure(std::move(signature.error()));
  // member treats "platforms": null as not given.
  const bool platforms_given = member(manifest, "platforms") != nullptr;
  // Without "platforms" either missing field fails; with it, only a half pair fails. For
  // {"platforms":{},"url":"u"} this test is false and the next one reports `signature`. With
  // neither field, both tests are false and nothing is returned.
  if (!*url && (!platforms_given || *signature)) {
    return Failure("the `url` field was not set on the updater response");
  }
  if (!*signature && (!platforms_given || *url)) {
    return Failure("the `signature` field was not set on the updater response");
  }
  if (!*url) return std::nullopt;
  return PlatformRelease{std::move(**url), std::move(**signature)};
}

}  // namespace

std::expected<ReleaseManifest, std::string> parse_release_manifest(const Json& manifest) {
  if (!manifest.is_object()) {
    return Failure(
        fmt::format("the updater response is not an object: {}", json_read::describe(manifest)));
  }
  constexpr std::string_view kOwner = "the updater response";
  ReleaseManifest result;

  auto version = optional_text(manifest, "version", kOwner);
  if (!version) return Failure(std::move(version.error()));
  if (!*version) return Failure("the `version` field was not set on the updater response");
  std::string_view version_text = **version;
  // Only one "v" is removed: "vv1.0.0" becomes "v1.0.0" and fails, and the error quotes the text
  // as given.
  if (version_text.starts_with('v')) version_text.remove_prefix(1);
  std::optional<SemanticVersion> parsed = parse_semantic_version(version_text);
  if (!parsed) {
    return Failure(fmt::format(
        "the `version` of the updater response is not a semantic version: `{}`", **version));
  }
  result.version = std::move(*parsed);
  // version_text views the string inside version, still alive here; the assignment copies it.
  result.version_text = version_text;

  auto notes = optional_text(manifest, "notes", kOwner);
  if (!notes) return Failure(std::move(notes.error()));
  result.notes = std::move(*notes);

  auto pub_date = optional_text(manifest, "pub_date", kOwner);
  if (!pub_date) return Failure(std::move(pub_date.error()));
  if (*pub_date) {
    result.pub_date = parse_rfc3339(**pub_date);
    if (!result.pub_date) {
      return Failure(fmt::format(
          "the `pub_date` of the updater response is not an RFC 3339 date and time: `{}`",
          **pub_date));
    }
  }

  // Platforms are read before the top-level pair, so a bad entry is reported even when the pair is
  // also incomplete.
  if (const Json* platforms = member(manifest, "platforms")) {
    if (!platforms->is_object()) {
      return Failure(
          fmt::format("the `platforms` field of the updater response is not an object: {}",
                      json_read::describe(*platforms)));
    }
    for (const auto& [key, entry] : platforms->items()) {
      auto release = read_platform(key, entry);
      if (!release) return Failure(std::move(release.error()));
      result.platforms.emplace(key, std::move(*release));
    }
  }
  auto everywhere = read_everywhere(manifest);
  if (!everywhere) return Failure(std::move(everywhere.error()));
  result.everywhere = std::move(*everywhere);
  return result;
}

std::expected<PlatformRelease, std::string> release_for_platform(
    const ReleaseManifest& manifest, std::span<const std::string_view> platform_keys) {
  // The caller's order decides: the first listed key present in the map wins over later keys and
  // over the top-level pair.
  for (const std::string_view key : platform_keys) {
    if (const auto found = manifest.platforms.find(std::string(key));
        found != manifest.platforms.end()) {
      return found->second;
    }
  }
  if (manifest.everywhere) return *manifest.everywhere;
  // With an empty key list and no top-level pair, the message names an empty key.
  return Failure(fmt::format("the platform `{}` was not found on the response `platforms` object",
                             platform_keys.empty() ? std::string_view{} : platform_keys.front()));
}

// The span covers a static array, so it stays valid after returning.
std::span<const std::string_view> running_platform_keys() { return kPlatformKeys; }

}  // namespace vidora::update
