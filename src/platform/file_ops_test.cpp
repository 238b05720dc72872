/*
 * Tests the platform file operations by their effects on disk, each test in a fresh temporary
 * folder. rename_no_replace and create_new_file must refuse any taken name with an error that
 * is_already_exists recognises, and must report other failures as something else.
 * FileClaim::try_claim opens or creates a file, and gives an empty optional while another holder
 * keeps the claim. The helpers check a not-found error for the running path style, and make a
 * dangling link only where the system permits it.
 */
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/native_path.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The system's own report of a name that is not there: its code, and its
// message with that code.
void expect_not_found(const SystemError& error) {
  // On POSIX the whole message is compared, so any change to how SystemError formats its text
  // fails here.
  if (native_path_style() == PathStyle::kPosix) {
    EXPECT_EQ(error.text(), "No such file or directory (os error 2)");
    return;
  }
  // ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND for a missing folder.
  EXPECT_TRUE(error.code == 2 || error.code == 3) << error.text();
  // Only the suffix carrying the code is fixed; the message text before it is not compared.
  EXPECT_TRUE(error.text().ends_with(" (os error " + std::to_string(error.code) + ")"))
      << error.text();
}

// A dangling symbolic link where the system lets a test make one.
bool make_dangling_link(const fs::path& link, const fs::path& target) {
  std::error_code error;
  // The non-throwing overload turns a refusal into false, so callers skip the dangling-link case
  // instead of failing.
  fs::create_symlink(target, link, error);
  return !error;
}

TEST(RenameNoReplace, GivesAFreeNameAndLeavesNothingUnderTheOld) {
  TempDir dir;
  write_file(dir / ".a.tmp", "new");
  ASSERT_TRUE(rename_no_replace(dir / ".a.tmp", dir / "a.mp4"));
  EXPECT_FALSE(fs::exists(dir / ".a.tmp"));
  EXPECT_EQ(read_file(dir / "a.mp4"), "new");
}

TEST(RenameNoReplace, NeverReplacesAnExistingEntry) {
  TempDir dir;
  write_file(dir / ".a.tmp", "new");
  write_file(dir / "a.mp4", "theirs");
  fs::create_directory(dir / "folder.mp4");

  // A file and a folder both count as taken. Each refusal leaves the source in place, so the
  // second iteration renames the same source again.
  for (const char* target : {"a.mp4", "folder.mp4"}) {
    auto renamed = rename_no_replace(dir / ".a.tmp", dir / target);
    ASSERT_FALSE(renamed) << target;
    EXPECT_TRUE(is_already_exists(renamed.error())) << renamed.error().text();
  }
  EXPECT_EQ(read_file(dir / "a.mp4"), "theirs");
  // A refused rename must leave the source's content untouched.
  EXPECT_EQ(read_file(dir / ".a.tmp"), "new");
}

TEST(RenameNoReplace, AMissingSourceIsAnErrorOfItsOwn) {
  TempDir dir;
  auto renamed = rename_no_replace(dir / "missing", dir / "a.mp4");
  ASSERT_FALSE(renamed);
  EXPECT_FALSE(is_already_exists(renamed.error()));
  expect_not_found(renamed.error());
  // A failed rename must not leave a target behind.
  EXPECT_FALSE(fs::exists(dir / "a.mp4"));
}

TEST(CreateNewFile, MakesAnEmptyFileAndNeverOpensATakenName) {
  TempDir dir;
  ASSERT_TRUE(create_new_file(dir / "fresh"));
  EXPECT_EQ(read_file(dir / "fresh"), "");

  write_file(dir / "theirs", "content");
  fs::create_directory(dir / "folder");
  std::vector<std::string> taken_names = {"fresh", "theirs", "folder"};
  // The dangling link is tested only where it could be made; elsewhere three names are checked.
  if (make_dangling_link(dir / "dangling", dir / "nowhere")) taken_names.push_back("dangling");
  for (const std::string& taken : taken_names) {
    auto created = create_new_file(dir / taken);
    ASSERT_FALSE(created) << taken;
    EXPECT_TRUE(is_already_exists(created.error())) << created.error().text();
  }
  EXPECT_EQ(read_file(dir / "theirs"), "content");
  // A dangling link is not followed to create its target.
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  // A missing parent folder is a failure, but it must not be mistaken for a taken name.
  auto unreachable = create_new_file(dir / "missing" / "file");
  ASSERT_FALSE(unreachable);
  EXPECT_FALSE(is_already_exists(unreachable.error()));
}

TEST(FileClaim, CreatesTheFileAndKeepsAnExistingOne) {
  TempDir dir;
  auto fresh = FileClaim::try_claim(dir / "fresh");
  // The outer result is false only on a system error; the inner optional holds a value only when
  // the claim was got.
  ASSERT_TRUE(fresh && fresh->has_value());
  EXPECT_TRUE(fs::exists(dir / "fresh"));

  write_file(dir / "kept", "content");
  auto kept = FileClaim::try_claim(dir / "kept");
  ASSERT_TRUE(kept && kept->has_value());
  // Claiming an existing file opens it as it is and keeps its content.
  EXPECT_EQ(read_file(dir / "kept"), "content");
}

TEST(FileClaim, OneHolderAtATimeAlsoInsideOneProcess) {
  TempDir dir;
  auto first = FileClaim::try_claim(dir / "name");
  ASSERT_TRUE(first && first->has_value());

  auto second = FileClaim::try_claim(dir / "name");
  ASSERT_TRUE(second);
  // A second claim while the first is held is not an error; it simply gets no claim.
  EXPECT_FALSE(second->has_value());

  // Destroying the held FileClaim inside the optional releases the claim.
  first->reset();
  auto third = FileClaim::try_claim(dir / "name");
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->has_value());
}

TEST(FileClaim, ANameRemovedByItsHolderCanBeClaimedAfresh) {
  TempDir dir;
  auto first = FileClaim::try_claim(dir / "name");
  ASSERT_TRUE(first && first->has_value());
  // The name is removed while still claimed, and only then released. The next claim must create a
  // new file under it.
  fs::remove(dir / "name");
  first->reset();

  auto second = FileClaim::try_claim(dir / "name");
  ASSERT_TRUE(second && second->has_value());
  EXPECT_TRUE(fs::exists(dir / "name"));
}

TEST(FileClaim, AFolderThatCannotHoldTheFileIsAnError) {
  TempDir dir;
  auto claim = FileClaim::try_claim(dir / "missing" / "name");
  // A folder that does not exist makes the outer result an error, not an empty claim.
  ASSERT_FALSE(claim);
  expect_not_found(claim.error());
}

}  // namespace
}  // namespace vidora
