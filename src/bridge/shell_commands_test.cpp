#include "bridge/shell_commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "bridge/dispatcher.h"
#include "config/identity.h"
#include "platform/system_info.h"
#include "recording_app.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRefused = "Endereço não permitido.";

// Puts a stand-in opener first on PATH for the test's lifetime. The opener
// appends its first argument to "log", then writes its argument count and
// that argument to "record" (whole, by a rename).
class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved first: TearDown puts it back also after a skip.
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    VIDORA_SKIP_WITHOUT_STAND_INS();
    const std::string record = (work_ / "record").string();
    const std::string log = (work_ / "log").string();
    // The record comes last: once it is there, the opener has done its work.
    testing::write_script(bin_ / "xdg-open",
                          "printf '%s\\n' \"$1\" >> '" + log + "'\n" +
                              "{ printf '%s\\n' \"$#\"; printf '%s' \"$1\"; } > '" + record +
                              ".tmp'\n" + "mv '" + record + ".tmp' '" + record + "'\n");
    set_path(bin_.path().string() + (saved_path_ ? ":" + *saved_path_ : ""));
  }
  void TearDown() override { testing::set_environment("PATH", saved_path_); }

  static void set_path(const std::string& path) { testing::set_environment("PATH", path); }

  // What the opener recorded, once it has; the opener is not waited for, so
  // the record is polled for, for at most 5 seconds.
  std::optional<std::string> take_record() {
    fs::path record = work_ / "record";
    for (int attempt = 0; attempt < 500; ++attempt) {
      if (fs::exists(record)) {
        std::string content = testing::read_file(record);
        fs::remove(record);
        return content;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }

  std::string log() const { return testing::read_file(work_ / "log"); }

  testing::TempDir bin_;
  testing::TempDir work_;
  std::optional<std::string> saved_path_;
};

TEST_F(OpenerTest, OpenFolderHandsThePathOverUnchanged) {
  const std::string paths[] = {
      "/tmp/a folder with blanks", "",       "/does/not/exist",         "relative/path",
      "C:\\Users\\Ana\\Vídeos",    "--help", "it's \"quoted\" $HOME *",
  };
  for (const std::string& path : paths) {
    ASSERT_TRUE(open_folder(path)) << path;
    EXPECT_EQ(take_record(), "1\n" + path) << path;
  }
}

// The headless shell's standard streams carry its protocol; an opener that
// reads or prints must not touch them.
TEST_F(OpenerTest, TheOpenerGetsNoneOfTheProgramsInputOrOutput) {
  const std::string record = (work_ / "record").string();
  testing::write_script(
      bin_ / "xdg-open",
      fmt::format("streams=\"$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\"\n"
                  "printf '%s\\n' \"$streams\" > '{0}.tmp'\nmv '{0}.tmp' '{0}'\n",
                  record));
  ASSERT_TRUE(open_folder("--help"));
  std::error_code error;
  const fs::path own_error_stream = fs::read_symlink("/proc/self/fd/2", error);
  ASSERT_FALSE(error);
  EXPECT_EQ(take_record(), "/dev/null\n/dev/null\n" + own_error_stream.string() + "\n");
}

TEST_F(OpenerTest, OpenSiteAcceptsOnlyTheMakersPrefixes) {
  const std::string first(config::allowed_site_prefixes()[0]);
  const std::string second(config::allowed_site_prefixes()[1]);
  std::string upper = first;
  upper[8] = static_cast<char>(upper[8] - 'a' + 'A');
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {first, true},
      {second, true},
      {first + "downloads/?v=0.3.4&os=linux", true},
      {second + "a b", true},
      {upper, false},
      {"http://" + first.substr(8), false},
      {first.substr(0, first.size() - 1), false},
      {first.substr(0, first.size() - 1) + ".evil.example/", false},
      {" " + first, false},
      {"https://example.com/?next=" + first, false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(site_allowed(c.url), c.allowed);
    auto opened = open_site(c.url);
    if (!c.allowed) {
      ASSERT_FALSE(opened);
      EXPECT_EQ(opened.error().message, kRefused);
      continue;
    }
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(take_record(), "1\n" + c.url);
  }
  // Refused addresses started nothing: the log holds only the allowed ones.
  EXPECT_EQ(log(), first + "\n" + second + "\n" + first + "downloads/?v=0.3.4&os=linux\n" + second +
                       "a b\n");
}

TEST_F(OpenerTest, AMissingOpenerReportsTheSystemsText) {
  testing::TempDir empty;
  set_path(empty.path().string());
  for (auto opened :
       {open_folder("/tmp"), open_site(std::string(config::allowed_site_prefixes()[0]))}) {
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "No such file or directory (os error 2)");
  }
}

TEST_F(OpenerTest, CommandsAnswerThroughTheBridge) {
  struct Case {
    std::string command;
    nlohmann::json args;
    Answer expected;
  };
  const Case cases[] = {
      {"app_version", nlohmann::json::object(), {true, "\"0.3.4\""}},
      {"app_version", {{"ignored", 1}}, {true, "\"0.3.4\""}},
      {"open_site", {{"url", "http://x/"}}, {false, "\"Endereço não permitido.\""}},
      {"open_site", {{"url", 5}}, {false, ""}},
      {"open_folder", nlohmann::json::object(), {false, ""}},
      {"open_folder", {{"path", "/tmp/x y"}}, {true, "null"}},
  };
  testing::RecordingApp app;
  AppState state(std::make_shared<MediaRegistry>(), 1, locate_media_tools(), temp_directory());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    std::optional<Answer> answer;
    ASSERT_TRUE(invoke_handler(Call{c.command, c.args, [&](Answer a) { answer = std::move(a); }},
                               app, state));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, c.expected.ok);
    // A refused argument carries the bridge's own text; only its kind matters.
    if (!c.expected.json.empty()) {
      EXPECT_EQ(answer->json, c.expected.json);
    }
  }
  EXPECT_EQ(take_record(), "1\n/tmp/x y");
}

}  // namespace
}  // namespace vidora
