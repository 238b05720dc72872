#include "update/update_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "concurrent_http_server.h"
#include "recording_app.h"
#include "scripted_http_server.h"

namespace vidora::update {
namespace {

constexpr const char* kGeneral =
    "Não foi possível atualizar agora. Baixe a versão nova pelo site. (";

// Nothing listens there: every request fails at once.
UpdaterSettings unreachable() {
  UpdaterSettings settings;
  settings.endpoints = {"http://127.0.0.1:1/latest.json"};
  settings.user_agent = "Vidora/0.3.4";
  return settings;
}

InstallHost host_for(testing::RecordingApp& app, bool exporting) {
  return InstallHost{&app, [exporting] { return exporting; }, [&app] { return app.restart(); }};
}

TEST(UpdateInstall, ABatchExportKeepsItFromStartingAndTakesNoGuard) {
  testing::RecordingApp app;
  EXPECT_EQ(update_install(unreachable(), "0.3.4", host_for(app, true)),
            "Termine ou cancele a exportação em andamento antes de atualizar.");
  // The refusal left the guard free: the next call gets as far as the network.
  EXPECT_EQ(update_install(unreachable(), "0.3.4", host_for(app, false)),
            "Não consegui falar com o servidor de atualizações. Confira a internet e tente de "
            "novo.");
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.restarts, 0);
}

TEST(UpdateInstall, AReleaseWithoutEndFailsAtItsBoundAndFreesTheGuard) {
  testing::ConcurrentHttpServer endless(testing::Serving::kWithoutEnd);
  const std::string manifest =
      R"({"version":"0.4.0","url":")" + endless.url("/release") + R"(","signature":"c2ln"})";
  testing::ScriptedHttpServer endpoint({{"HTTP/1.1 200 OK\r\nContent-Length: " +
                                         std::to_string(manifest.size()) + "\r\n\r\n" + manifest}});
  UpdaterSettings settings = unreachable();
  settings.endpoints = {endpoint.url("/latest.json")};
  settings.max_release_bytes = 200 * 1024;
  testing::RecordingApp app;

  EXPECT_EQ(update_install(settings, "0.3.4", host_for(app, false)),
            std::string(kGeneral) +
                "error reading response body: the body is longer than the 204800 bytes allowed)");
  const std::vector<testing::RecordedEvent> events = app.events();
  ASSERT_FALSE(events.empty());
  for (const testing::RecordedEvent& event : events) {
    EXPECT_EQ(event.name, "update_progress");
    EXPECT_LE(event.payload["done"].get<std::uint64_t>(), settings.max_release_bytes);
  }
  // The guard is free again: the next call gets as far as the network.
  EXPECT_EQ(update_install(unreachable(), "0.3.4", host_for(app, false)),
            "Não consegui falar com o servidor de atualizações. Confira a internet e tente de "
            "novo.");
}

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
    const std::string expected = kGeneral + c.why + ")";
    auto checked = check_for_update(c.settings, c.version);
    ASSERT_FALSE(checked) << c.why;
    EXPECT_EQ(checked.error(), expected);
    EXPECT_EQ(update_install(c.settings, c.version, host_for(app, false)), expected);
  }
}

}  // namespace
}  // namespace vidora::update
