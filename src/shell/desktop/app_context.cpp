/*
 * Assembles the desktop shell's AppContext from the built-in window configuration, command grants,
 * bridge scripts and package information around a given page table. It rejects the result when the
 * built-in version is not major.minor.patch or when the table lacks the window's start page.
 * page_file joins the table's two lookups into one served file.
 */
#include "shell/desktop/app_context.h"

#include <charconv>

#include "bridge/package_info.h"
#include "shell/desktop/bridge_scripts.h"

namespace vidora::desktop {
namespace {

// major.minor.patch, each a decimal number: what the update check compares.
bool is_semantic_version(std::string_view text) {
  // Reads three unsigned decimals separated by dots, with no sign accepted. For example,
  // "1.2.3-rc" passes, while "1.2" fails at the missing second dot.
  for (int part = 0; part < 3; ++part) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (part < 2) {
      if (!text.starts_with('.')) return false;
      text.remove_prefix(1);
    }
  }
  // A pre-release or build part may follow.
  return text.empty() || text.starts_with('-') || text.starts_with('+');
}

}  // namespace

std::optional<PageFile> AppContext::page_file(std::string_view path) const {
  std::optional<std::string> content = pages.file(path);
  std::optional<std::string_view> media_type = pages.media_type(path);
  if (!content || !media_type) return std::nullopt;
  return PageFile{std::move(*content), *media_type};
}

std::expected<AppContext, std::string> generated_context(PageTable pages) {
  AppContext context;
  context.window = &config::main_window();
  context.start_url = std::string(kPageOrigin) + "/" + std::string(context.window->url);
  context.pages = pages;
  context.grants = config::shell_command_grants();
  context.bridge_scripts = {core_bridge_script(), dialog_bridge_script()};
  context.package = built_in_package_info();
  if (!is_semantic_version(context.package.version)) {
    return std::unexpected("the built-in version \"" + context.package.version +
                           "\" is not a semantic version");
  }
  // The null checks come before pages.file is called. The start page is looked up with a leading
  // slash, the form page_file paths take.
  if (pages.file == nullptr || pages.media_type == nullptr ||
      !pages.file("/" + std::string(context.window->url))) {
    return std::unexpected("the page files hold no \"" + std::string(context.window->url) + "\"");
  }
  return context;
}

}  // namespace vidora::desktop
