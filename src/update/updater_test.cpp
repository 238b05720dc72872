// The self-updater's check and download against real servers: which answers
// end a check, and the bounds on what it keeps in memory.
#include "update/updater.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "concurrent_http_server.h"
#include "scripted_http_server.h"
#include "update/update_commands.h"
#include "update/update_error.h"

namespace vidora::update {
namespace {

using testing::ConcurrentHttpServer;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;
using testing::Serving;

// The general sentence up to its opening parenthesis, so a test can check that an error was
// wrapped and what it starts with.
constexpr const char* kGeneral =
    "Não foi possível atualizar agora. Baixe a versão nova pelo site. (";

// A complete 200 response for 0.4.0, newer than the running 0.3.4. Its Content-Length is computed
// from the body, so the client reads it whole; it serves as the good second endpoint that must not
// be asked.
std::string manifest_reply() {
  const std::string manifest =
      R"({"version":"0.4.0","url":"http://127.0.0.1:1/release","signature":"c2ln"})";
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(manifest.size()) + "\r\n\r\n" +
         manifest;
}

// Only endpoints and user agent are set, so time limits and max_release_bytes keep their defaults
// unless a test changes them.
UpdaterSettings settings_for(std::vector<std::string> endpoints) {
  UpdaterSettings settings;
  settings.endpoints = std::move(endpoints);
  settings.user_agent = "Vidora/0.3.4";
  return settings;
}

// Parsed once into a function-local static; the dereference relies on "0.3.4" parsing.
const SemanticVersion& running() {
  static const SemanticVersion version = *parse_semantic_version("0.3.4");
  return version;
}

TEST(CheckForRelease, AManifestThatCannotBeReadWholeEndsTheCheck) {
  struct Case {
    const char* name;
    ScriptedReply reply;  // empty: a body without end
    std::string error;
  };
  // The second case promises 500 bytes but sends fewer, so the body breaks off. The third sends a
  // complete body that is not JSON. 1048576 in the first is kMaxManifestBytes, 1 << 20.
  const Case cases[] = {
      {"a body without end",
       {},
       "error reading response body: the body is longer than the 1048576 bytes allowed"},
      {"a body that breaks off",
       {"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", R"({"version":"0.4.0",)"},
       "error reading response body: "},
      {"a body that is not JSON",
       {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n<html>"},
       "the release JSON from "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ConcurrentHttpServer> endless;
    std::unique_ptr<ScriptedHttpServer> scripted;
    std::string first;
    // An empty reply selects the server that sends without end; otherwise a scripted server
    // replays the given reply.
    if (c.reply.empty()) {
      endless = std::make_unique<ConcurrentHttpServer>(Serving::kWithoutEnd);
      first = endless->url("/latest.json");
    } else {
      scripted = std::make_unique<ScriptedHttpServer>(std::vector<ScriptedReply>{c.reply});
      first = scripted->url("/latest.json");
    }
    // The second endpoint has a good manifest, which must not stand in for
    // the first one's answer.
    ScriptedHttpServer second({{manifest_reply()}});
    const UpdaterSettings settings = settings_for({first, second.url("/latest.json")});

    auto release = check_for_release(settings, running());
    ASSERT_FALSE(release);
    EXPECT_TRUE(release.error().starts_with(c.error)) << release.error();
    // No request at the second server shows the check stopped at the first endpoint's fatal
    // answer.
    EXPECT_TRUE(second.requests().empty());
  }
}

// "error reading response body" holds none of update_error_message's words, so the expected text
// is the general sentence, not the connection one.
TEST(CheckForRelease, ABrokenOffOrEndlessManifestIsToldInTheGeneralSentence) {
  ConcurrentHttpServer endless(Serving::kWithoutEnd);
  ScriptedHttpServer broken(std::vector<ScriptedReply>{
      {"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", "{\"version\":"}});
  for (const std::string& endpoint : {endless.url("/latest.json"), broken.url("/latest.json")}) {
    SCOPED_TRACE(endpoint);
    auto checked = check_for_update(settings_for({endpoint}), "0.3.4");
    ASSERT_FALSE(checked);
    EXPECT_TRUE(
        checked.error().starts_with(std::string(kGeneral) + "error reading response body: "))
        << checked.error();
  }
}

TEST(DownloadRelease, AReleaseWithoutEndFailsAtItsBound) {
  ConcurrentHttpServer endless(Serving::kWithoutEnd);
  UpdaterSettings settings = settings_for({});
  // 300 * 1024 = 307200, the number the expected error names.
  settings.max_release_bytes = 300 * 1024;
  std::uint64_t last_received = 0;
  bool downloaded = false;
  auto bytes = download_release(
      settings, PlatformRelease{endless.url("/release"), "c2ln"},
      [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        last_received = received;
        // The endless body sends no Content-Length, so every progress call reports no total.
        EXPECT_EQ(total, std::nullopt);
      },
      [&] { downloaded = true; });
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(),
            "error reading response body: the body is longer than the 307200 bytes allowed");
  // The count stays within the bound yet is above zero, so some chunks were reported before the
  // cut.
  EXPECT_LE(last_received, settings.max_release_bytes);
  EXPECT_GT(last_received, 0u);
  // A failed download must never call on_downloaded.
  EXPECT_FALSE(downloaded);
}

TEST(DownloadRelease, ALengthThatIsNoNumberNeverCutsTheRelease) {
  const std::string release(3500, 'r');
  // Three Content-Length values that are not decimal whole numbers: a negative, a hexadecimal and
  // an exponent form.
  for (const char* value : {"-1", "0x64", "1e2"}) {
    SCOPED_TRACE(value);
    const ScriptedReply reply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::string(value) +
                                  "\r\nConnection: close\r\n\r\n",
                              release};
    ScriptedHttpServer server({reply, reply});
    std::vector<std::optional<std::uint64_t>> totals;
    auto bytes = download_release(
        settings_for({}), PlatformRelease{server.url("/release"), "c2ln"},
        [&](std::uint64_t, std::optional<std::uint64_t> total) { totals.push_back(total); }, [] {});
    // Either outcome passes. Refusing the body must produce the general sentence naming the
    // header; reading to the close must return all 3500 bytes.
    if (!bytes) {
      // Where the body cannot be read to its end, the user is told the
      // general sentence that names the header: neither a lost connection
      // nor a release that failed its signature.
      EXPECT_EQ(update_error_message(bytes.error()),
                std::string(kGeneral) +
                    "error reading response body: the Content-Length header \"" + value +
                    "\" is not a whole number, so the body's end is unknown)");
      continue;
    }
    EXPECT_EQ(*bytes, release);
    EXPECT_FALSE(totals.empty());
    // A length that is no number is never passed on as a total.
    for (const auto& total : totals) EXPECT_EQ(total, std::nullopt);
  }
}

}  // namespace
}  // namespace vidora::update
