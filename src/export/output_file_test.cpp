/*
 * Tests OutputFile against a scratch folder. Each test claims a number, plays ffmpeg's part by
 * writing the temporary file, then checks which names the folder holds. Some tests first create
 * the files that another writer or a killed run would leave. Others keep two OutputFile objects
 * alive at once, so the first one's claim stands in for the other writer. Leaving a scope destroys
 * an OutputFile, which is how the tests check what its destructor removes.
 */
#include "export/output_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "export/output_numbering.h"
#include "platform/system_error.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Every entry's file name in the folder, hidden ones included, sorted so that a test can compare
// the whole folder at once.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// ffmpeg's part: write the temporary file.
void write_output(const OutputFile& output, const std::string& content) {
  write_file(output.temp_path(), content);
}

TEST(OutputFile, KeepsThePlannedNumberWhenNobodyElseWrites) {
  TempDir dir;
  {
    OutputFile output = OutputFile::claim(dir.path(), 7);
    EXPECT_EQ(output.output_name(), "vidora000007.mp4");
    // The temporary name is checked through leftover_of rather than spelled out, because its run
    // tag differs on each claim; the check also shows that stale-output cleanup would recognise
    // the name.
    EXPECT_EQ(leftover_of(output.temp_path().filename().string())->output_name, "vidora000007.mp4");
    EXPECT_EQ(output.temp_path().parent_path(), dir.path());

    write_output(output, "video");
    auto placed = output.place();
    ASSERT_TRUE(placed) << placed.error().text();
    EXPECT_EQ(*placed, dir / "vidora000007.mp4");
  }
  // The destructor has run by now, and because place succeeded only the final file is left, with
  // neither the temporary file nor the lock file.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"vidora000007.mp4"});
  EXPECT_EQ(read_file(dir / "vidora000007.mp4"), "video");
}

TEST(OutputFile, ANameClaimedByAnotherWriterIsPassedOver) {
  TempDir dir;
  // other stays alive, so its claim on number 1 is still held when mine claims, and mine moves on
  // to 2.
  OutputFile other = OutputFile::claim(dir.path(), 1);
  OutputFile mine = OutputFile::claim(dir.path(), 1);
  EXPECT_EQ(other.output_name(), "vidora000001.mp4");
  EXPECT_EQ(mine.output_name(), "vidora000002.mp4");
}

TEST(OutputFile, TheClaimHoldsWhileTheEncodeDeletesItsTemporaryFile) {
  TempDir dir;
  OutputFile first = OutputFile::claim(dir.path(), 1);
  write_output(first, "failed attempt");
  // The encode's fallback deletes the temporary file before each retry.
  fs::remove(first.temp_path());
  // The claim lives in the lock file, not in the temporary file, so deleting the temporary file
  // leaves number 1 taken.
  OutputFile second = OutputFile::claim(dir.path(), 1);
  EXPECT_EQ(second.output_name(), "vidora000002.mp4");
}

TEST(OutputFile, FilesLeftByAWriterThatEndedDoNotBlockTheNumber) {
  TempDir dir;
  // These files carry number 3's lock and untagged temporary names but have no live holder. A lock
  // file that merely exists is not a claim, so number 3 stays free.
  write_file(dir / ".vidora000003.mp4.lock", "");
  write_file(dir / ".vidora000003.mp4.tmp.mp4", "left by a crash");
  OutputFile output = OutputFile::claim(dir.path(), 3);
  EXPECT_EQ(output.output_name(), "vidora000003.mp4");
}

TEST(OutputFile, AFinishedNameIsPassedOverWithItsWholeRun) {
  TempDir dir;
  for (const char* name : {"vidora000001.mp4", "vidora000002.mp4", "vidora000003.mp4"}) {
    write_file(dir / name, "theirs");
  }
  // Final files exist for 1 to 3, so claim steps through 1, 2 and 3 and settles on 4, letting go
  // of each claim it passed.
  OutputFile output = OutputFile::claim(dir.path(), 1);
  EXPECT_EQ(output.output_name(), "vidora000004.mp4");
  // Of the claims made on the way, only that of the number taken is left.
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{".vidora000004.mp4.lock", output.temp_path().filename().string(),
                                   "vidora000001.mp4", "vidora000002.mp4", "vidora000003.mp4"}));
  EXPECT_EQ(read_file(dir / "vidora000001.mp4"), "theirs");
}

TEST(OutputFile, AFileThatAppearedUnderTheFinalNameIsNeverReplaced) {
  TempDir dir;
  OutputFile output = OutputFile::claim(dir.path(), 5);
  write_output(output, "mine");
  // Both 5 and 6 gain finished files after the claim was made, so place skips them and lands on 7
  // without touching either file.
  write_file(dir / "vidora000005.mp4", "theirs");
  write_file(dir / "vidora000006.mp4", "theirs too");

  auto placed = output.place();
  ASSERT_TRUE(placed) << placed.error().text();
  EXPECT_EQ(*placed, dir / "vidora000007.mp4");
  EXPECT_EQ(read_file(*placed), "mine");
  EXPECT_EQ(read_file(dir / "vidora000005.mp4"), "theirs");
  EXPECT_EQ(read_file(dir / "vidora000006.mp4"), "theirs too");
}

TEST(OutputFile, ATemporaryFileNeverOutlivesAnUnplacedOutput) {
  TempDir dir;
  {
    OutputFile output = OutputFile::claim(dir.path(), 1);
    write_output(output, "half written");
  }
  // The destructor alone removed the half-written temporary file and the lock file.
  EXPECT_TRUE(fs::is_empty(dir.path()));

  OutputFile output = OutputFile::claim(dir.path(), 1);
  write_output(output, "video");
  output.discard();
  EXPECT_FALSE(fs::exists(output.temp_path()));
}

TEST(OutputFile, PlacingWithoutAFileReportsTheSystemError) {
  TempDir dir;
  OutputFile output = OutputFile::claim(dir.path(), 1);
  output.discard();
  auto placed = output.place();
  ASSERT_FALSE(placed);
  // Comparing through SystemError's text keeps the expectation the same on each platform.
  EXPECT_EQ(placed.error().text(), SystemError{2}.text());  // ENOENT, ERROR_FILE_NOT_FOUND
  EXPECT_FALSE(fs::exists(dir / "vidora000001.mp4"));
}

TEST(OutputFile, AFolderThatTakesNoFilesKeepsThePlannedName) {
  TempDir dir;
  // A folder that does not exist cannot take a lock file, so every attempt fails and claim falls
  // back to the planned 9 without a claim.
  OutputFile output = OutputFile::claim(dir / "missing", 9);
  EXPECT_EQ(output.output_name(), "vidora000009.mp4");
  EXPECT_EQ(output.temp_path().parent_path(), dir / "missing");
  EXPECT_EQ(leftover_of(output.temp_path().filename().string())->output_name, "vidora000009.mp4");
}

// A writer that no longer claims its number (an encode that outlived its
// program) may still be writing there; the new job must get a file of its
// own, made empty and exclusively before ffmpeg starts.
TEST(OutputFile, EveryJobWritesAFileOfItsOwn) {
  TempDir dir;
  // An untagged temporary name for number 1, as an orphaned encode would be writing, which the new
  // job must not take over.
  write_file(dir / ".vidora000001.mp4.tmp.mp4", "an orphan's encode");
  fs::path first_temp;
  {
    OutputFile first = OutputFile::claim(dir.path(), 1);
    first_temp = first.temp_path();
    EXPECT_EQ(first.output_name(), "vidora000001.mp4");
    EXPECT_NE(first_temp.filename(), ".vidora000001.mp4.tmp.mp4");
    ASSERT_TRUE(fs::exists(first_temp));
    EXPECT_EQ(fs::file_size(first_temp), 0u);
    // The same writer's retry: the claim holds the number, the name stays.
    fs::remove(first_temp);
  }
  // first's claim ended with its scope, so number 1 is free again; a fresh tag still gives a
  // temporary path different from first's.
  OutputFile second = OutputFile::claim(dir.path(), 1);
  EXPECT_EQ(second.output_name(), "vidora000001.mp4");
  EXPECT_NE(second.temp_path(), first_temp);
  EXPECT_EQ(read_file(dir / ".vidora000001.mp4.tmp.mp4"), "an orphan's encode");
}

}  // namespace
}  // namespace vidora
