/*
 * Drives check_for_update and update_install against local servers that fail in set ways: a closed
 * port, a body without end, and replies that stop partway. Each test checks the exact sentence the
 * user would get, the events emitted on the way, and that no restart was asked for. After a
 * failure a further install call must reach the network, which shows that the process-wide guard
 * was freed. The recording app stands in for both the event sink and the restart, and its events
 * and restart count are read back afterwards.
 */
#include "update/update_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "concurrent_http_server.h"
#include "recording_app.h"
#include "scripted_http_server.h"
#include "test_support.h"

namespace vidora::update {
namespace {

// The opening of the general sentence; the cause and a closing parenthesis follow it, as the last
// test builds it.
constexpr const char* kGeneral =
    "Não foi possível atualizar agora. Baixe a versão nova pelo site. (";

// Nothing listens there: every request fails at once.
UpdaterSettings unreachable() {
  // Port 1 on the loopback address, where the connection is refused at once.
  UpdaterSettings settings;
  settings.endpoints = {"http://127.0.0.1:1/latest.json"};
  settings.user_agent = "Vidora/0.3.4";
  return settings;
}

// export_running answers a fixed value; restart is forwarded to the app so the count shows any
// call.
InstallHost host_for(testing::RecordingApp& app, bool exporting) {
  return InstallHost{&app, [exporting] { return exporting; }, [&app] { return app.restart(); }};
}

// The first look refuses before the exchange, so the guard is never taken and the second call gets
// past it.
TEST(UpdateInstall, ABatchExportKeepsItFromStartingAndTakesNoGuard) {
  testing::RecordingApp app;
  EXPECT_EQ(update_install(unreachable(), "0.3.4", host_for(app, true)),
            "Termine ou cancele a exportação em andamento antes de atualizar.");
  // The refusal left the guard free: the next call gets as far as the network.
  EXPECT_EQ(update_install(unreachable(), "0.3.4", host_for(app, false)),
            "Não consegui falar com o servidor de atualizações. Confira a internet e tente de "
            "novo.");
  // Both calls ended before any download, so no progress was sent.
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.restarts, 0);
}

TEST(UpdateInstall, ABatchThatStartsAsItTakesTheGuardStillKeepsItFromGoingOn) {
  testing::RecordingApp app;
  int looks = 0;
  bool under_way_at_second_look = false;
  // The batch's start comes between the installer's first look and its
  // taking the guard, so only a second look finds it.
  const InstallHost host{&app,
                         [&] {
                           // The second look comes after the exchange, so the guard must read as
                           // taken at that moment.
                           if (++looks == 2) under_way_at_second_look = installation_under_way();
                           // Not exporting at the first look and exporting from the second, which
                           // stands for a batch starting in between.
                           return looks >= 2;
                         },
                         [&app] { return app.restart(); }};
  EXPECT_FALSE(installation_under_way());
  EXPECT_EQ(update_install(unreachable(), "0.3.4", host),
            "Termine ou cancele a exportação em andamento antes de atualizar.");
  // Exactly two looks: the refusal came from the second one, not from the network.
  EXPECT_EQ(looks, 2);
  // Taken while it looked the second time, so the batch's own look, had it
  // come after, would have refused the batch; free again now.
  EXPECT_TRUE(under_way_at_second_look);
  EXPECT_FALSE(installation_under_way());
  EXPECT_TRUE(app.events().empty());
}

TEST(UpdateInstall, AReleaseWithoutEndFailsAtItsBoundAndFreesTheGuard) {
  testing::ConcurrentHttpServer endless(testing::Serving::kWithoutEnd);
  // The download fails before verification, so the signature text is never checked.
  const std::string manifest =
      R"({"version":"0.4.0","url":")" + endless.url("/release") + R"(","signature":"c2ln"})";
  testing::ScriptedHttpServer endpoint({{"HTTP/1.1 200 OK\r\nContent-Length: " +
                                         std::to_string(manifest.size()) + "\r\n\r\n" + manifest}});
  UpdaterSettings settings = unreachable();
  settings.endpoints = {endpoint.url("/latest.json")};
  // 200 × 1024 = 204800, the bound that appears in the expected sentence.
  settings.max_release_bytes = 200 * 1024;
  testing::RecordingApp app;

  EXPECT_EQ(update_install(settings, "0.3.4", host_for(app, false)),
            std::string(kGeneral) +
                "error reading response body: the body is longer than the 204800 bytes allowed)");
  const std::vector<testing::RecordedEvent> events = app.events();
  ASSERT_FALSE(events.empty());
  // Only progress events arrive, none of installation, and no one reports more than the bound.
  for (const testing::RecordedEvent& event : events) {
    EXPECT_EQ(event.name, "update_progress");
    EXPECT_LE(event.payload["done"].get<std::uint64_t>(), settings.max_release_bytes);
  }
  // The guard is free again: the next call gets as far as the network.
  EXPECT_EQ(update_install(unreachable(), "0.3.4", host_for(app, false)),
            "Não consegui falar com o servidor de atualizações. Confira a internet e tente de "
            "novo.");
}

TEST(UpdateCommands, AServerThatStopsAnsweringEndsTheCheckAndTheInstallation) {
  constexpr const char* kConnection =
      "Não consegui falar com o servidor de atualizações. Confira a internet e tente de novo.";
  // A release that stalls after 1,000 of its 100,000 bytes.
  testing::ConcurrentHttpServer stalled_release(
      testing::Serving::kSilentAfterReply,
      "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 'r'));
  const std::string manifest = R"({"version":"0.4.0","url":")" + stalled_release.url("/release") +
                               R"(","signature":"c2ln"})";
  // Given no reply text, this server never answers the manifest request, so the check ends at the
  // stall limit.
  testing::ConcurrentHttpServer silent_endpoint(testing::Serving::kSilentAfterReply);
  testing::ScriptedHttpServer endpoint({{"HTTP/1.1 200 OK\r\nContent-Length: " +
                                         std::to_string(manifest.size()) + "\r\n\r\n" + manifest}});
  UpdaterSettings settings = unreachable();
  // A short stall limit keeps the test quick; both stalls end with the connection sentence.
  settings.stall_time_limit = std::chrono::milliseconds(300);
  testing::RecordingApp app;

  settings.endpoints = {silent_endpoint.url("/latest.json")};
  auto checked = check_for_update(settings, "0.3.4");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), kConnection);
  // The install fails at the same manifest request, before any download, so no events are sent.
  EXPECT_EQ(update_install(settings, "0.3.4", host_for(app, false)), kConnection);
  EXPECT_TRUE(app.events().empty());

  // The manifest now arrives, and the release stalls after its first 1,000 bytes.
  settings.endpoints = {endpoint.url("/latest.json")};
  EXPECT_EQ(update_install(settings, "0.3.4", host_for(app, false)), kConnection);
  const std::vector<testing::RecordedEvent> events = app.events();
  // wine's client hands on nothing of the read that timed out.
  ASSERT_EQ(events.size(), testing::running_under_wine() ? 0u : 1u);
  if (!events.empty()) {
    EXPECT_EQ(events[0].name, "update_progress");
    // The one progress event reports the 1,000 bytes read out of the 100,000 declared.
    EXPECT_EQ(events[0].payload, nlohmann::json::parse(R"({"done":1000,"total":100000})"));
  }
  // The guard is free again: the next call gets as far as the network.
  EXPECT_EQ(update_install(unreachable(), "0.3.4", host_for(app, false)), kConnection);
  EXPECT_EQ(app.restarts, 0);
}

// Both settings fail before any request: an empty list of endpoints, and a version with only two
// parts.
TEST(UpdateCommands, SettingsThatCannotWorkGiveTheGeneralSentence) {
  UpdaterSettings no_endpoint = unreachable();
  no_endpoint.endpoints.clear();
  testing::RecordingApp app;
  struct Case {
    UpdaterSettings settings;
    std::string version;
    std::string why;
  };
  const std::vector<Case> cases = {
      {no_endpoint, "0.3.4", "no update endpoint is configured"},
      {unreachable(), "0.3", "the running version \"0.3\" is not a semantic version"},
  };
  for (const Case& c : cases) {
    // The general opening, the cause, then the closing parenthesis; the check and the install must
    // give the same sentence.
    const std::string expected = kGeneral + c.why + ")";
    auto checked = check_for_update(c.settings, c.version);
    ASSERT_FALSE(checked) << c.why;
    EXPECT_EQ(checked.error(), expected);
    EXPECT_EQ(update_install(c.settings, c.version, host_for(app, false)), expected);
  }
}

}  // namespace
}  // namespace vidora::update
