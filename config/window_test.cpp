/*
 * Checks main_window() against the page it loads and the values the shell relies on. A small
 * style-sheet reader turns style.css into a map from selector to declarations. That lets the body
 * background, read directly or through a :root variable, be compared with the window's background.
 * The other tests check the title, label, page file, sizes and the flags that make it an ordinary
 * window.
 */
#include "config/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/identity.h"
#include "test_support.h"

namespace vidora::config {
namespace {

// The page's style sheet as selector -> declarations, enough to follow the
// background of <body> to the colour it names. Later rules for the same
// selector add to earlier ones, as in the browser.
using Declarations = std::map<std::string, std::string, std::less<>>;
using StyleSheet = std::map<std::string, Declarations, std::less<>>;

// Drops leading and trailing spaces, tabs, CR and LF, so "  a b \n" gives "a b". Empty or
// all-blank text gives an empty string.
std::string trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  std::size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(blanks) + 1 - begin));
}

StyleSheet parse_style_sheet(std::string text) {
  for (std::size_t open; (open = text.find("/*")) != std::string::npos;) {
    text.erase(open, text.find("*/", open) + 2 - open);
  }
  StyleSheet sheet;
  std::size_t at = 0;
  // Each pass reads one rule. Its selectors run from `at` to the next '{', and `at` then moves
  // past the rule's closing brace, whether or not the rule is kept.
  for (std::size_t brace; (brace = text.find('{', at)) != std::string::npos;) {
    // The matching brace; a block with blocks inside (@media, @keyframes)
    // is skipped whole, since the colours needed here are top-level rules.
    std::size_t close = brace;
    bool nested = false;
    // Counts brace depth. In "@media x { body { a: b } }" the depth reaches 2, so nested is set
    // and the whole @media block is skipped, stopping at the outer '}'.
    for (int depth = 0; close < text.size(); ++close) {
      if (text[close] == '{') nested = ++depth > 1 || nested;
      if (text[close] == '}' && --depth == 0) break;
    }
    std::string_view selectors = std::string_view(text).substr(at, brace - at);
    at = close + 1;
    if (nested) continue;
    std::string_view body = std::string_view(text).substr(brace + 1, close - brace - 1);
    // Splits the selector list at commas, so "body, html" gives both selectors the same
    // declarations. The <= bound lets the text after the last comma count as well.
    for (std::size_t start = 0; start <= selectors.size();) {
      std::size_t comma = std::min(selectors.find(',', start), selectors.size());
      Declarations& declarations = sheet[trimmed(selectors.substr(start, comma - start))];
      // Splits declarations at ';' and each one at its first ':'. Pieces with no colon, such as
      // blank text after the last ';', are dropped, and a later value for the same property
      // overwrites an earlier one.
      for (std::size_t item = 0; item < body.size();) {
        std::size_t semicolon = std::min(body.find(';', item), body.size());
        std::string_view declaration = body.substr(item, semicolon - item);
        if (std::size_t colon = declaration.find(':'); colon != std::string_view::npos) {
          declarations[trimmed(declaration.substr(0, colon))] =
              trimmed(declaration.substr(colon + 1));
        }
        item = semicolon + 1;
      }
      start = comma + 1;
    }
  }
  return sheet;
}

// "#rrggbb" or "#rgb", possibly through "var(--name)" defined on :root.
std::optional<Rgba> colour_of(const StyleSheet& sheet, std::string value) {
  // Resolves one level of var(). substr(4, size - 5) takes the text inside the parentheses, so
  // "var( --bg )" looks up "--bg". A variable whose own value is another var() fails the hex check
  // below.
  if (value.starts_with("var(") && value.ends_with(")")) {
    auto root = sheet.find(":root");
    if (root == sheet.end()) return std::nullopt;
    auto variable = root->second.find(trimmed(std::string_view(value).substr(4, value.size() - 5)));
    if (variable == root->second.end()) return std::nullopt;
    value = variable->second;
  }
  // Expands the short form, so "#1a2" becomes "#11aa22".
  if (value.size() == 4 && value[0] == '#') {
    value = {'#', value[1], value[1], value[2], value[2], value[3], value[3]};
  }
  // Only '#' followed by six hex digits passes. Colour names, rgb() and forms carrying alpha give
  // nullopt.
  if (value.size() != 7 || value[0] != '#' ||
      value.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
    return std::nullopt;
  }
  auto channel = [&](int index) {
    // channel(1) reads characters 3 and 4 as hex, so "#11aa22" gives 0xaa, which is 170. Alpha is
    // always 255 because the accepted forms carry none.
    return static_cast<std::uint8_t>(std::stoi(value.substr(1 + 2 * index, 2), nullptr, 16));
  };
  return Rgba{channel(0), channel(1), channel(2), 255};
}

TEST(Window, BackgroundIsThePagesOwnSoOpeningShowsNoFlash) {
  const std::filesystem::path page = VIDORA_PAGE_SOURCE_FOLDER;
  StyleSheet sheet = parse_style_sheet(testing::read_file(page / "style.css"));
  auto body = sheet.find("body");
  ASSERT_NE(body, sheet.end()) << "style.css has no rule for body";
  auto background = body->second.find("background-color");
  // background-color is preferred. The shorthand is used only when it is absent, and a shorthand
  // holding more than a colour fails colour_of.
  if (background == body->second.end()) background = body->second.find("background");
  ASSERT_NE(background, body->second.end()) << "body has no background";
  std::optional<Rgba> page_colour = colour_of(sheet, background->second);
  ASSERT_TRUE(page_colour) << "not a plain colour: " << background->second;

  const Rgba& window_colour = main_window().background;
  // The channels are streamed as ints because uint8_t would print as characters.
  EXPECT_EQ(window_colour, *page_colour)
      << int{window_colour.red} << "," << int{window_colour.green} << "," << int{window_colour.blue}
      << "," << int{window_colour.alpha};
}

TEST(Window, OpensThePageUnderTheProductsName) {
  const WindowConfig& window = main_window();
  EXPECT_EQ(window.title, product_name());
  EXPECT_EQ(window.label, "main");
  // The url must name a regular file inside the page's source folder, not just any path that
  // exists.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(VIDORA_PAGE_SOURCE_FOLDER) /
                                               std::string(window.url)))
      << window.url << " is not one of the page's files";
}

TEST(Window, SizeLeavesRoomToShrink) {
  const WindowConfig& window = main_window();
  EXPECT_EQ(window.width, 1240);
  EXPECT_EQ(window.height, 800);
  EXPECT_EQ(window.min_width, 980);
  EXPECT_EQ(window.min_height, 660);
  // The comparison is strict: a minimum equal to the opening size would leave no room to shrink.
  EXPECT_LT(window.min_width, window.width);
  EXPECT_LT(window.min_height, window.height);
}

// An ordinary application window: it appears at once, framed and in the
// taskbar, and the user can move it, resize it and close it; nothing keeps
// it over other windows or hides it from the user's screen recordings.
TEST(Window, BehavesAsAnOrdinaryWindow) {
  const WindowConfig& window = main_window();
  struct Expectation {
    const char* what;
    bool actual;
    bool expected;
  };
  // EXPECT rather than ASSERT, and each row carries its label, so one wrong flag does not hide the
  // others and the failure names which flag it was.
  for (const Expectation& e : {
           Expectation{"visible at start", window.visible, true},
           Expectation{"takes the focus", window.focus, true},
           Expectation{"centred", window.center, true},
           Expectation{"framed by the system", window.decorations, true},
           Expectation{"resizable", window.resizable, true},
           Expectation{"closable", window.closable, true},
           Expectation{"starts fullscreen", window.fullscreen, false},
           Expectation{"starts maximized", window.maximized, false},
           Expectation{"stays on top", window.always_on_top, false},
           Expectation{"left out of the taskbar", window.skip_taskbar, false},
           Expectation{"see-through", window.transparent, false},
           Expectation{"hidden from screen capture", window.content_protected, false},
       }) {
    EXPECT_EQ(e.actual, e.expected) << e.what;
  }
}

}  // namespace
}  // namespace vidora::config
