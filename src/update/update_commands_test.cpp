#include "update/update_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "recording_app.h"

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
