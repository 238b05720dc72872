/*
 * Checks what generated_context builds from a page table: the main window's label and start
 * address, the package's version and name, how many grants it carries, which page paths it serves
 * and which it refuses, the order of its two bridge scripts, and the error it gives when no
 * index.html can be found.
 */
#include "shell/desktop/app_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/identity.h"
#include "page/page_files.h"

namespace vidora::desktop {
namespace {

// The real file lookup and media-type lookup, the same pair main.cpp passes when the program
// starts.
const PageTable kProgramPages{page::page_file, page::page_media_type};

// A lookup that finds nothing for any path, so the table looks as if it held no page files at all.
std::optional<std::string> no_file(std::string_view) { return std::nullopt; }

TEST(GeneratedContext, OpensThePageOfTheMainWindowAtTheProgramsOrigin) {
  auto context = generated_context(kProgramPages);
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->window->label, "main");
  EXPECT_EQ(context->start_url, "vidora://app/index.html");
  EXPECT_EQ(context->package.version, "0.3.4");
  EXPECT_EQ(context->package.name, config::product_name());
  EXPECT_EQ(context->grants.size(), config::shell_command_grants().size());
}

TEST(GeneratedContext, ServesTheFourPageFilesAndNothingElse) {
  auto context = generated_context(kProgramPages);
  ASSERT_TRUE(context) << context.error();
  for (std::string_view path : page::page_paths()) {
    std::optional<PageFile> file = context->page_file(path);
    ASSERT_TRUE(file) << path;
    EXPECT_EQ(file->content, page::page_file(path)) << path;
  }
  EXPECT_EQ(context->page_file("/index.html")->media_type, "text/html; charset=utf-8");
  // Only exact absolute page paths match: the bare root, a path without its leading slash, a
  // different letter case, a name outside the page set and a parent-directory escape all give no
  // file.
  for (std::string_view outside : {"/", "index.html", "/INDEX.HTML", "/bridge.js", "/../app.js"}) {
    EXPECT_FALSE(context->page_file(outside)) << outside;
  }
}

TEST(GeneratedContext, BridgeScriptsDefineTheBridgeInOrder) {
  auto context = generated_context(kProgramPages);
  ASSERT_TRUE(context) << context.error();
  // The dialog part extends the object the core part creates.
  EXPECT_NE(context->bridge_scripts[0].find("window.vidoraBridge ="), std::string_view::npos);
  EXPECT_NE(context->bridge_scripts[1].find("window.vidoraBridge.openDialog"),
            std::string_view::npos);
}

TEST(GeneratedContext, FailsWithoutTheWindowsPage) {
  auto context = generated_context(PageTable{no_file, page::page_media_type});
  ASSERT_FALSE(context);
  EXPECT_EQ(context.error(), "the page files hold no \"index.html\"");
}

}  // namespace
}  // namespace vidora::desktop
