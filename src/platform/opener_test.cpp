/*
 * Checks that windows_explorer_program uses SystemRoot exactly as given, with no trimming or
 * separator handling, and falls back to the default folder when the value is unset or empty.
 */
#include "platform/opener.h"

#include <gtest/gtest.h>

namespace vidora {
namespace {

TEST(WindowsExplorerProgram, TakesTheSystemFolderUnchanged) {
  struct Case {
    std::optional<std::string> system_root;
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "C:\\Windows\\explorer.exe"},
      {"D:\\WINNT", "D:\\WINNT\\explorer.exe"},
      // A trailing backslash is kept: the value is not normalised.
      {"C:\\Windows\\", "C:\\Windows\\\\explorer.exe"},
      {" E:\\Sys ", " E:\\Sys \\explorer.exe"},
      {"", "C:\\Windows\\explorer.exe"},
  };
  for (const Case& c : cases) {
    // An unset value prints as "(unset)", which tells it apart from the empty case.
    EXPECT_EQ(windows_explorer_program(c.system_root), c.expected)
        << c.system_root.value_or("(unset)");
  }
}

}  // namespace
}  // namespace vidora
