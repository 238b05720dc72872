// The real window and web view with the real page and bridge scripts, wired
// to a real core, on the display xvfb-run gives the test binary. The tests
// drive the page the way its own script does, through window.vidoraBridge,
// and await its promises.
#include "shell/desktop/main_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "page/page_files.h"
#include "probe_test_clips.h"
#include "shell/desktop/desktop_app.h"
#include "test_support.h"

namespace vidora::desktop {
namespace {

using nlohmann::json;

// Runs the main loop until `done` holds; false after a generous deadline.
bool spin_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Wakes the blocking iteration now and then, so the deadline is seen.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return done();
}

struct Evaluation {
  bool done = false;
  json value;
  std::string error;
};

void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  auto& evaluation = *static_cast<Evaluation*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    evaluation.error = error->message;
    g_error_free(error);
  } else {
    std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_json(value, 0), g_free);
    evaluation.value = text ? json::parse(text.get()) : json();
    g_object_unref(value);
  }
  evaluation.done = true;
}

class MainWindowTest : public ::testing::Test {
 protected:
  struct World {
    testing::TempDir scratch;
    std::filesystem::path gate;
    std::filesystem::path gated_folder;
    std::unique_ptr<AppState> state;
    AppContext context;
    std::unique_ptr<DesktopApp> app;
    std::unique_ptr<MainWindow> window;
  };

  static void SetUpTestSuite() {
    world_ = std::make_unique<World>();
    World& w = *world_;
    // A stand-in ffprobe that holds any probe of the gated folder until the
    // test opens the gate, so a call can be caught while it runs.
    w.gate = w.scratch / "gate";
    w.gated_folder = w.scratch / "gated";
    std::filesystem::create_directories(w.gated_folder);
    std::filesystem::copy_file(probe_clips::h264(), w.gated_folder / "clip.mp4");
    const auto ffprobe = testing::write_script(w.scratch / "ffprobe",
                                               "for a; do last=$a; done\n"
                                               "case \"$last\" in *gated*) while [ ! -e '" +
                                                   w.gate.string() +
                                                   "' ]; do sleep 0.02; done ;; esac\n"
                                                   "exec ffprobe \"$@\"\n");
    w.state = std::make_unique<AppState>(std::make_shared<MediaRegistry>(), 1,
                                         MediaTools{"ffmpeg", ffprobe.string()}, w.scratch.path());
    auto context = generated_context(PageTable{page::page_file, page::page_media_type});
    ASSERT_TRUE(context) << context.error();
    w.context = std::move(*context);
    w.app = std::make_unique<DesktopApp>(w.context.package, std::vector<std::string>{});
    auto window = MainWindow::open(
        w.context, [&w](Call call) { return invoke_handler(std::move(call), *w.app, *w.state); });
    ASSERT_TRUE(window) << window.error();
    w.window = std::move(*window);
    w.app->attach(w.window->channel());
    ASSERT_TRUE(spin_until([&w] { return !webkit_web_view_is_loading(w.window->web_view()); }));
  }

  static void TearDownTestSuite() {
    // Left for the process's end, as the program leaves them: call threads
    // may still hold the channel.
    static_cast<void>(world_.release());
  }

  static World& world() { return *world_; }

  /// Runs `body` as an async function in the page and returns what it
  /// returned (awaited when it is a promise).
  static json run(const std::string& body) {
    Evaluation evaluation;
    webkit_web_view_call_async_javascript_function(world().window->web_view(), body.c_str(), -1,
                                                   nullptr, nullptr, nullptr, nullptr, on_evaluated,
                                                   &evaluation);
    EXPECT_TRUE(spin_until([&] { return evaluation.done; })) << body;
    EXPECT_EQ(evaluation.error, "") << body;
    return evaluation.value;
  }

  /// `expression` (a promise of the bridge) settled: {ok, value} or {ok, error}.
  static json settle(const std::string& expression) {
    return run("try { return { ok: true, value: await " + expression +
               " }; } catch (e) { return { ok: false, error: String(e) }; }");
  }

  static std::unique_ptr<World> world_;
};

std::unique_ptr<MainWindowTest::World> MainWindowTest::world_;

TEST_F(MainWindowTest, ThePageGetsExactlyTheFourBridgeMethods) {
  EXPECT_EQ(run("return Object.keys(window.vidoraBridge).sort();"),
            json({"appVersion", "invoke", "listen", "openDialog"}));
  EXPECT_EQ(run("return document.title;"), "Vidora");
}

TEST_F(MainWindowTest, ApplicationCommandsAndTheVersionAnswer) {
  json presets = settle("window.vidoraBridge.invoke('get_presets')");
  ASSERT_TRUE(presets["ok"]) << presets;
  EXPECT_FALSE(presets["value"].empty());
  EXPECT_EQ(settle("window.vidoraBridge.invoke('app_version')"),
            json({{"ok", true}, {"value", "0.3.4"}}));
  EXPECT_EQ(settle("window.vidoraBridge.appVersion()"), json({{"ok", true}, {"value", "0.3.4"}}));
  // The dispatcher's own refusal comes back unchanged.
  json refused = settle("window.vidoraBridge.invoke('scan_folder', { path: 5 })");
  EXPECT_FALSE(refused["ok"]);
  EXPECT_NE(refused["error"].get<std::string>().find("`path`"), std::string::npos) << refused;
}

TEST_F(MainWindowTest, ShellCommandsOutsideTheGrantAreRefused) {
  for (const char* command :
       {"updater.check", "updater.install", "updater.download_and_install", "window.set_size",
        "window.close", "window.set_fullscreen", "webview.set_zoom", "App_version"}) {
    json answer = settle(std::string("window.vidoraBridge.invoke('") + command + "', {})");
    EXPECT_EQ(answer, json({{"ok", false},
                            {"error", std::string("command `") + command +
                                          "` is not allowed for window `main`"}}))
        << command;
  }
  // Granted: a drag without a held button does nothing and is no error.
  EXPECT_EQ(settle("window.vidoraBridge.invoke('window.start_dragging')"),
            json({{"ok", true}, {"value", nullptr}}));
}

TEST_F(MainWindowTest, CommandsRunOffTheMainThreadWhileThePageStaysLive) {
  World& w = world();
  run("window.scanDone = false; window.scanAnswer = window.vidoraBridge.invoke('scan_folder', "
      "{ path: " +
      json(w.gated_folder.string()).dump() +
      " }).finally(() => { window.scanDone = true; }); return true;");
  // The probe is held at the gate; the page and the main loop still answer.
  EXPECT_EQ(run("return 6 * 7;"), 42);
  EXPECT_EQ(settle("window.vidoraBridge.invoke('get_presets')")["ok"], true);
  EXPECT_EQ(run("return window.scanDone;"), false);

  testing::write_file(w.gate, "");
  json scanned = settle("window.scanAnswer");
  ASSERT_TRUE(scanned["ok"]) << scanned;
  ASSERT_EQ(scanned["value"].size(), 1U);
  EXPECT_EQ(scanned["value"][0]["fileName"], "clip.mp4");
}

TEST_F(MainWindowTest, EventsReachTheirListenersInOrder) {
  run("window.heard = []; await window.vidoraBridge.listen('test-heard', (e) => "
      "window.heard.push(e)); return true;");
  world().app->emit("test-unheard", "1");
  world().app->emit("test-heard", R"({"n":1})");
  world().app->emit("test-heard", "");
  world().app->emit("test-heard", R"({"n":3})");
  ASSERT_TRUE(spin_until([] { return run("return window.heard.length;") == 3; }));
  EXPECT_EQ(run("return window.heard;"),
            json::parse(R"([{"event":"test-heard","payload":{"n":1}},)"
                        R"({"event":"test-heard","payload":null},)"
                        R"({"event":"test-heard","payload":{"n":3}}])"));
}

TEST_F(MainWindowTest, TheSchemeServesThePageFilesOnly) {
  EXPECT_EQ(run("return await (await fetch('style.css')).text();"), *page::page_file("/style.css"));
  json missing = settle("fetch('vidora://app/missing.js')");
  EXPECT_FALSE(missing["ok"]) << missing;
}

TEST_F(MainWindowTest, TheWindowOpensAtItsConfiguredSize) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(world().window->window(), &width, &height);
  EXPECT_EQ(width, 1240);
  EXPECT_EQ(height, 800);
  EXPECT_STREQ(gtk_window_get_title(world().window->window()), "Vidora");
}

}  // namespace
}  // namespace vidora::desktop
