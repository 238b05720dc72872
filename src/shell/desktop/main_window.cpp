/*
 * Builds the program's single window: a GTK toplevel configured from the window settings, around a
 * WebKit view whose context serves the page scheme and whose content manager carries the bridge
 * scripts. open() creates both, keeps navigation inside the page origin, then makes the MainWindow
 * with its PageChannel and PageRecovery and loads the start address. The channel's shell handler
 * runs commands against targets_, whose channel member is filled in only after the channel exists,
 * so targets_ must stay at one address once the handler captures it.
 */
#include "shell/desktop/main_window.h"

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "shell/desktop/gobject_ptr.h"
#include "shell/desktop/page_scheme.h"
#include "shell/desktop/software_display.h"
#include "shell/desktop/window_icon.h"

namespace vidora::desktop {
namespace {

// Maps 0..255 channels to GDK's 0..1 doubles; 128, for example, becomes about 0.502.
GdkRGBA to_gdk(const config::Rgba& colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0,
                 colour.alpha / 255.0};
}

// The frame's own background, shown wherever the web view has not painted.
void paint_background(GtkWidget* window, const config::Rgba& colour) {
  auto css = adopt(gtk_css_provider_new());
  // Doubled braces are literal braces in fmt, and alpha is written as a 0..1 fraction with three
  // decimals, so 255 gives 1.000.
  const std::string rule = fmt::format("window {{ background-color: rgba({},{},{},{:.3f}); }}",
                                       colour.red, colour.green, colour.blue, colour.alpha / 255.0);
  gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void apply_window_settings(GtkWindow* window, const config::WindowConfig& settings) {
  gtk_window_set_title(window, std::string(settings.title).c_str());
  gtk_window_set_default_size(window, settings.width, settings.height);
  GdkGeometry geometry{};
  geometry.min_width = settings.min_width;
  geometry.min_height = settings.min_height;
  // Only the minimum size is hinted: with GDK_HINT_MIN_SIZE, GTK reads just min_width and
  // min_height from the geometry.
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_keep_above(window, settings.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, settings.skip_taskbar);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_window_set_focus_on_map(window, settings.focus);
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  paint_background(GTK_WIDGET(window), settings.background);
  set_window_icon(window);
}

void add_bridge_scripts(WebKitUserContentManager* manager, const AppContext& context) {
  // Only into the program's own page, never into another frame or address.
  const std::string own_page = std::string(kPageOrigin) + "/*";
  // WebKit takes the allow list as a null-terminated array of URI patterns.
  const char* allow[] = {own_page.c_str(), nullptr};
  // Scripts are added in context order, so the core script runs before the dialog script that
  // extends its object.
  for (std::string_view source : context.bridge_scripts) {
    std::string text(source);
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
}

void apply_web_settings(WebKitWebView* view, const config::WindowConfig& settings) {
  WebKitSettings* web = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(web, TRUE);
  webkit_settings_set_enable_webgl(web, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(web, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web, FALSE);
  webkit_settings_set_enable_developer_extras(web, FALSE);
  const GdkRGBA background = to_gdk(settings.background);
  webkit_web_view_set_background_color(view, &background);
}

// The view shows the program's page and nothing else: links and dropped
// files do not navigate it, and the page opens no windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only addresses that start with the origin followed by a slash are loaded; a null address, or
    // a host that merely begins with the origin's text, is ignored.
    if (uri != nullptr && std::string_view(uri).starts_with(std::string(kPageOrigin) + "/")) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    // TRUE marks the decision as handled; the FALSE at the end leaves every other decision type to
    // WebKit's default handling.
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

MainWindow::MainWindow(Key, const AppContext& context, GtkWindow* window, WebKitWebView* view)
    : window_(window), view_(view) {
  // The drag helper is made before targets_, which keeps a raw pointer to it.
  drag_ = std::make_unique<WindowDrag>(window_, GTK_WIDGET(view_));
  // The channel slot starts null and is filled in by open() once the channel exists.
  targets_ = ShellTargets{window_, nullptr, drag_.get(), &context.package};
}

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::open(const AppContext& context,
                                                                         CallHandler application) {
  const config::WindowConfig& settings = *context.window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return std::unexpected("cannot create the window");
  apply_window_settings(GTK_WINDOW(window), settings);
  gtk_widget_realize(window);
  prefer_plain_painting_on_software_display(window);

  auto web_context = adopt(webkit_web_context_new());
  register_page_scheme(web_context.get(), context);
  auto manager = adopt(webkit_user_content_manager_new());
  add_bridge_scripts(manager.get(), context);
  auto* view = static_cast<WebKitWebView*>(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                                        web_context.get(), "user-content-manager",
                                                        manager.get(), nullptr));
  if (view == nullptr) {
    // No MainWindow owns the window yet, so it is destroyed here and nothing is left open after
    // the failure.
    gtk_widget_destroy(window);
    return std::unexpected("cannot create the web view");
  }
  apply_web_settings(view, settings);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Closing the window ends gtk_main, after which main() ends the process.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  auto main = std::make_unique<MainWindow>(Key(), context, GTK_WINDOW(window), view);
  main->channel_ = std::make_unique<PageChannel>(
      view, std::string(settings.label), std::move(application),
      [targets = &main->targets_](Call call) { run_shell_command(std::move(call), *targets); });
  main->targets_.channel = main->channel_.get();
  // Hooks the channel to the same content manager the view was created with.
  main->channel_->attach(manager.get());
  // Given the view and the start address so the page can be loaded again after its web process
  // dies.
  main->recovery_ = std::make_unique<PageRecovery>(view, context.start_url);

  if (settings.visible) gtk_widget_show_all(window);
  // Loading starts only after the channel and every handler are in place, so the page's first
  // messages find them.
  webkit_web_view_load_uri(view, context.start_url.c_str());
  return main;
}

}  // namespace vidora::desktop
