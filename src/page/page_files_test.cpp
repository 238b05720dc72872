#include "page/page_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidora::page {
namespace {

using namespace std::string_view_literals;

std::string source_file(std::string_view name) {
  std::ifstream in(std::filesystem::path(VIDORA_PAGE_SOURCE_FOLDER) / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct PageFileCase {
  std::string_view path;
  std::string_view media_type;
};

constexpr PageFileCase kPageFiles[] = {
    {"/index.html", "text/html; charset=utf-8"},
    {"/style.css", "text/css; charset=utf-8"},
    {"/gl-player.js", "text/javascript; charset=utf-8"},
    {"/app.js", "text/javascript; charset=utf-8"},
};

TEST(PageFiles, TheTableHoldsExactlyTheFourPageFiles) {
  std::vector<std::string_view> expected;
  for (const PageFileCase& file : kPageFiles) expected.push_back(file.path);
  EXPECT_EQ(page_paths(), expected);
}

// What the program serves is byte for byte what the ui folder held when it
// was built: the compression loses nothing, nor does it stop early.
TEST(PageFiles, EveryFileDecompressesToItsSource) {
  for (const PageFileCase& file : kPageFiles) {
    std::optional<std::string> content = page_file(file.path);
    ASSERT_TRUE(content.has_value()) << file.path;
    EXPECT_EQ(*content, source_file(file.path.substr(1))) << file.path;
    EXPECT_EQ(page_media_type(file.path), file.media_type) << file.path;
  }
}

// Only the exact keys are served: a lookalike must not reach a file, since
// the shell answers whatever this provider gives it.
TEST(PageFiles, AnyOtherPathYieldsNothing) {
  constexpr std::string_view kOthers[] = {
      ""sv,
      "/"sv,
      "index.html"sv,  // no leading slash
      "app.js"sv,
      "/INDEX.HTML"sv,  // another case
      "/App.js"sv,
      "/app.JS"sv,
      "//app.js"sv,
      "/./app.js"sv,
      "/ui/app.js"sv,
      "/app.js/"sv,
      "/app.js?v=1"sv,
      "/app.js#top"sv,
      "/app.js "sv,
      " /app.js"sv,
      "/app.js\0"sv,  // a NUL the C string would hide
      "/app"sv,
      "/app.jsx"sv,
      "/index.htm"sv,
      "/favicon.ico"sv,
  };
  for (std::string_view path : kOthers) {
    EXPECT_EQ(page_file(path), std::nullopt) << '"' << path << '"';
    EXPECT_EQ(page_media_type(path), std::nullopt) << '"' << path << '"';
  }
}

}  // namespace
}  // namespace vidora::page
