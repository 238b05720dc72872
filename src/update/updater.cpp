/*
 * Asks each configured endpoint in turn for a release manifest. The first manifest's version is
 * compared with the running one, and this platform's download is picked from it. ask_endpoint
 * reduces one response to an EndpointAnswer kind, and check_for_release's loop uses that kind to
 * stop, remember an error, or go on. download_release separately fetches a chosen download whole
 * into memory. request_for builds every request from the same settings, so both calls share the
 * user agent, extra CA file and time limits.
 */
#include "update/updater.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "update/http_client.h"

namespace vidora::update {
namespace {

constexpr const char* kNoManifest = "Could not fetch a valid release JSON from the remote";

// Any 2xx counts here, 204 included; callers tell 204 apart themselves.
bool is_success(long status) { return status >= 200 && status <= 299; }

HttpRequest request_for(const UpdaterSettings& settings, std::string url, std::string accept,
                        std::uint64_t max_body_bytes) {
  return HttpRequest{.url = std::move(url),
                     .accept = std::move(accept),
                     .user_agent = settings.user_agent,
                     .extra_ca_file = settings.extra_ca_file,
                     .max_body_bytes = max_body_bytes,
                     .connect_time_limit = settings.connect_time_limit,
                     .stall_time_limit = settings.stall_time_limit};
}

// What one endpoint gave.
struct EndpointAnswer {
  // kSkipped and kFailed let the loop try the next endpoint. kNoUpdate and kFatal end the check at
  // once, and kManifest ends the loop with a result.
  enum class Kind { kInvalid, kFailed, kSkipped, kNoUpdate, kManifest, kFatal } kind;
  std::string error;
  std::optional<ReleaseManifest> manifest;
};

EndpointAnswer ask_endpoint(const UpdaterSettings& settings, const std::string& endpoint) {
  std::string body;
  ResponseHead head;
  bool reading_body = false;
  auto answered = http_get(
      request_for(settings, endpoint, "application/json", kMaxManifestBytes),
      [&](const ResponseHead& received) {
        head = received;
        // The returned value tells http_get whether to read the body: only a 2xx other than 204.
        // reading_body is left true when the body was wanted, which is how a later failure is
        // judged fatal.
        reading_body = is_success(received.status) && received.status != 204;
        return reading_body;
      },
      [&body](std::string_view chunk) { body.append(chunk); });
  using Kind = EndpointAnswer::Kind;
  // When no head came or the head refused the body, reading_body is false, so the failure is only
  // kFailed and the next endpoint is asked.
  if (!answered) {
    // The endpoint answered with a manifest that cannot be read whole: that
    // is its answer, which another endpoint must not stand in for.
    const Kind kind = reading_body ? Kind::kFatal : Kind::kFailed;
    return {.kind = kind, .error = answered.error(), .manifest = std::nullopt};
  }
  // A non-2xx status carries no error text, so the final error falls back to an earlier kFailed
  // text or to kNoManifest.
  if (!is_success(head.status)) return {.kind = Kind::kSkipped, .error = {}, .manifest = {}};
  if (head.status == 204) return {.kind = Kind::kNoUpdate, .error = {}, .manifest = {}};
  // Parsing with exceptions off yields a discarded value on bad JSON. That is fatal like a broken
  // body, because this endpoint did answer.
  nlohmann::json document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    return {.kind = Kind::kFatal,
            .error = fmt::format("the release JSON from {} is not valid JSON", endpoint),
            .manifest = {}};
  }
  auto manifest = parse_release_manifest(document);
  // Valid JSON that parse_release_manifest rejects is only kFailed: its error is remembered and
  // later endpoints are still asked.
  if (!manifest) return {.kind = Kind::kFailed, .error = manifest.error(), .manifest = {}};
  return {.kind = Kind::kManifest, .error = {}, .manifest = std::move(*manifest)};
}

}  // namespace

std::expected<std::optional<Release>, std::string> check_for_release(
    const UpdaterSettings& settings, const SemanticVersion& current) {
  if (settings.endpoints.empty()) return std::unexpected("no update endpoint is configured");
  std::optional<std::string> remembered;
  std::optional<ReleaseManifest> manifest;
  for (const std::string& endpoint : settings.endpoints) {
    EndpointAnswer answer = ask_endpoint(settings, endpoint);
    using Kind = EndpointAnswer::Kind;
    if (answer.kind == Kind::kNoUpdate) return std::nullopt;
    if (answer.kind == Kind::kFatal) return std::unexpected(answer.error);
    // A later kFailed overwrites an earlier one, so the last failure's text is the one returned;
    // kSkipped leaves it unchanged.
    if (answer.kind == Kind::kFailed) remembered = std::move(answer.error);
    if (answer.kind == Kind::kManifest) {
      manifest = std::move(answer.manifest);
      break;
    }
  }
  // kNoManifest contains "could not fetch", which update_error_message maps to the connection
  // sentence.
  if (!manifest) return std::unexpected(remembered.value_or(kNoManifest));
  // Only a strictly greater version is offered; an equal or older manifest means no update, not an
  // error.
  if (compare_versions(manifest->version, current) != std::strong_ordering::greater) {
    return std::nullopt;
  }
  // The platform is looked up only after the version test, so an older manifest without this
  // platform still means no update.
  auto download = release_for_platform(*manifest, running_platform_keys());
  if (!download) return std::unexpected(download.error());
  return Release{std::move(*manifest), std::move(*download)};
}

std::expected<std::string, std::string> download_release(
    const UpdaterSettings& settings, const PlatformRelease& download,
    const DownloadProgress& on_progress, const std::function<void()>& on_downloaded) {
  std::string release;
  ResponseHead head;
  std::uint64_t received = 0;
  auto answered = http_get(
      request_for(settings, download.url, "application/octet-stream", settings.max_release_bytes),
      [&head](const ResponseHead& answered_head) {
        head = answered_head;
        return is_success(answered_head.status);
      },
      [&](std::string_view chunk) {
        received += chunk.size();
        // content_length comes from the head stored above; received already includes this chunk.
        on_progress(received, head.content_length);
        release.append(chunk);
      });
  // Transport errors pass through as http_get's text, including a body over max_release_bytes.
  if (!answered) return std::unexpected(answered.error());
  if (!is_success(head.status)) {
    // For example, a 404 with reason "Not Found" gives "Download request failed with status: 404
    // Not Found", which update_error_message shows in the general sentence.
    std::string status = std::to_string(head.status);
    if (!head.reason.empty()) status += " " + head.reason;
    return std::unexpected("Download request failed with status: " + status);
  }
  // on_downloaded is reached only after a whole 2xx body, because every failure returns above.
  on_downloaded();
  return release;
}

}  // namespace vidora::update
