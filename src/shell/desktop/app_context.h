// The application context: everything the desktop shell needs to open its
// window, fixed when the program is built.
//
// Built once, on the start-up's context thread, before any window exists;
// afterwards only read, from any thread, without locks. Everything it refers
// to is static data of the program.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bridge/app_handle.h"
#include "config/permissions.h"
#include "config/window.h"

namespace vidora::desktop {

/// The program's own URI scheme, which serves the page from memory.
inline constexpr std::string_view kPageScheme = "vidora";
/// The page's origin, as the media server must grant it.
inline constexpr std::string_view kPageOrigin = "vidora://app";

/// The page files compiled into the program (the page library's table).
struct PageTable {
  std::optional<std::string> (*file)(std::string_view path);
  std::optional<std::string_view> (*media_type)(std::string_view path);
};

/// One page file as the shell serves it.
struct PageFile {
  std::string content;
  std::string_view media_type;
};

struct AppContext {
  const config::WindowConfig* window = nullptr;
  /// The address the window opens: the window's url at the page's origin.
  std::string start_url;
  PageTable pages{};
  std::span<const config::Grant> grants;
  /// Injected at document start in this order; together they define
  /// window.vidoraBridge.
  std::array<std::string_view, 2> bridge_scripts;
  PackageInfo package;

  /// The decompressed page file at `path` ("/index.html"), or nothing for a
  /// path outside the table.
  [[nodiscard]] std::optional<PageFile> page_file(std::string_view path) const;
};

/// The context from the built-in configuration around `pages`; a one-line
/// reason when the configuration does not hold together.
[[nodiscard]] std::expected<AppContext, std::string> generated_context(PageTable pages);

}  // namespace vidora::desktop
