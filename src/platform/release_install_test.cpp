/*
 * Tests install_release against a temporary folder in three cases: a successful install, a rename
 * that fails, and a parent folder that does not exist. After each case it checks the folder's
 * listing through names_in, so a staged ".update" file left beside the program would show up as an
 * extra name.
 */
#include "platform/release_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

// The names are sorted so that a comparison with an expected list does not depend on the order the
// directory iterator yields them.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

TEST(InstallRelease, PutsTheNewProgramInPlaceWithTheOldOnesPermissions) {
  testing::TempDir folder;
  const fs::path program = folder / "vidora";
  testing::write_file(program, "old program");
  // This sets 0750. The installed file must end up with the same bits, since the old mode's
  // permission bits are kept and the owner's execute bit is added.
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

  auto installed = install_release(program, "new program", "passive");
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(*installed, ReleaseInstalled::kRestartToRun);
  EXPECT_EQ(testing::read_file(program), "new program");
  EXPECT_EQ(fs::status(program).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  // Nothing staged is left beside it.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"vidora"});
}

TEST(InstallRelease, AFailedRenameLeavesNothingOfTheRelease) {
  testing::TempDir folder;
  // A folder where the program should be: the rename over it fails, even
  // for a user that may write anywhere.
  const fs::path program = folder / "vidora";
  fs::create_directories(program / "inside");
  auto installed = install_release(program, "new program", "passive");
  ASSERT_FALSE(installed);
  // The error is 21, EISDIR on Linux: rename cannot put a file over a directory. keep() is never
  // reached, so PendingFile's destructor unlinks the staged file.
  EXPECT_NE(installed.error().text().find("(os error 21)"), std::string::npos)
      << installed.error().text();
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"vidora"});
  EXPECT_TRUE(fs::exists(program / "inside"));
}

TEST(InstallRelease, AMissingFolderIsTheSystemsError) {
  testing::TempDir folder;
  auto installed = install_release(folder / "gone" / "vidora", "new program", "passive");
  ASSERT_FALSE(installed);
  // Opening the staged file fails first, with ENOENT (2), before any byte is written.
  EXPECT_NE(installed.error().text().find("(os error 2)"), std::string::npos);
}

}  // namespace
}  // namespace vidora
