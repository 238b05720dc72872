/*
 * Tests the export's naming rules: which names parse as output numbers; the zero-filled spelling
 * of output, temporary and lock names; which hidden names count as leftovers; and how
 * next_output_number scans a real scratch folder. Table-driven tests stream each case's name with
 * its failure, so the failing entry is named.
 */
#include "export/output_numbering.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(OutputNumberOf, ReadsOnlyTheOutputPattern) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> number;
  };
  // Cases cover case folding, a single '+', zero, the uint64 maximum and one above it, and near
  // misses such as a wrong extension, trailing text or a hidden temporary name.
  const std::vector<Case> cases = {
      {"vidora000041.mp4", 41},
      {"VIDORA000041.MP4", 41},
      {"ViDoRa7.Mp4", 7},
      {"vidora+5.mp4", 5},
      {"vidora0.mp4", 0},
      {"vidora18446744073709551615.mp4", std::numeric_limits<std::uint64_t>::max()},
      {"vidora18446744073709551616.mp4", std::nullopt},
      {"vidora.mp4", std::nullopt},
      {"vidora+.mp4", std::nullopt},
      {"vidora-3.mp4", std::nullopt},
      {"vidora++3.mp4", std::nullopt},
      {"vidora12a.mp4", std::nullopt},
      {"vidora 12.mp4", std::nullopt},
      {"vidora12.mp4.tmp", std::nullopt},
      {"vidora12.mov", std::nullopt},
      {".vidora000012.mp4.tmp.mp4", std::nullopt},
      {"xvidora12.mp4", std::nullopt},
      {"vidora", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(output_number_of(c.name), c.number) << c.name;
}

TEST(OutputFileName, ZeroFilledToSixDigitsAndLongerWhenNeeded) {
  EXPECT_EQ(output_file_name(1), "vidora000001.mp4");
  EXPECT_EQ(output_file_name(42), "vidora000042.mp4");
  EXPECT_EQ(output_file_name(999999), "vidora999999.mp4");
  EXPECT_EQ(output_file_name(1000000), "vidora1000000.mp4");
  EXPECT_EQ(temp_file_name("vidora000042.mp4", "00ff00ff00ff00ff"),
            ".vidora000042.mp4.00ff00ff00ff00ff.tmp.mp4");
  EXPECT_EQ(lock_file_name("vidora000042.mp4"), ".vidora000042.mp4.lock");
}

TEST(LeftoverOf, KnowsOnlyTheNamesTheExportWrites) {
  struct Case {
    std::string name;
    std::optional<std::string> output_name;
    bool is_lock = false;
  };
  // The first four are names the export writes. Each later one differs in a single detail: no
  // leading dot, a short number, upper case, an upper-case or 15-digit tag, free text as a tag, or
  // a separator other than '.'.
  const std::vector<Case> cases = {
      {".vidora000001.mp4.lock", "vidora000001.mp4", true},
      {".vidora000001.mp4.0123456789abcdef.tmp.mp4", "vidora000001.mp4"},
      {".vidora000001.mp4.tmp.mp4", "vidora000001.mp4"},  // as older versions named it
      {".vidora1234567.mp4.lock", "vidora1234567.mp4", true},
      // Names this program never writes, however close.
      {"vidora000001.mp4", std::nullopt},
      {"vidora000001.mp4.lock", std::nullopt},
      {".vidora000001.mp4", std::nullopt},
      {".vidora1.mp4.lock", std::nullopt},
      {".VIDORA000001.MP4.lock", std::nullopt},
      {".vidora000001.mp4.0123456789ABCDEF.tmp.mp4", std::nullopt},
      {".vidora000001.mp4.0123456789abcde.tmp.mp4", std::nullopt},
      {".vidora000001.mp4.my-notes.tmp.mp4", std::nullopt},
      {".vidora000001.mp4x0123456789abcdef.tmp.mp4", std::nullopt},
      {".holiday.mp4.lock", std::nullopt},
      {".lock", std::nullopt},
      {".tmp.mp4", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<LeftoverName> leftover = leftover_of(c.name);
    // Presence is asserted rather than expected, so a mismatched entry ends the test before
    // output_name is dereferenced.
    ASSERT_EQ(leftover.has_value(), c.output_name.has_value()) << c.name;
    if (!leftover) continue;
    EXPECT_EQ(leftover->output_name, *c.output_name) << c.name;
    EXPECT_EQ(leftover->is_lock, c.is_lock) << c.name;
  }
}

TEST(NextOutputNumber, StartsAtOneInAnEmptyOrMissingFolder) {
  TempDir dir;
  EXPECT_EQ(next_output_number(dir.path()), 1u);
  // A missing folder and a plain file both fail to list, and the result falls back to 1.
  EXPECT_EQ(next_output_number(dir / "missing"), 1u);
  write_file(dir / "a-file", "x");
  EXPECT_EQ(next_output_number(dir / "a-file"), 1u);
}

TEST(NextOutputNumber, FollowsTheLargestNumberInAnyCase) {
  TempDir dir;
  for (const char* name : {"VIDORA000041.MP4", "vidora000007.mp4", "vidora.mp4", "vidora-3.mp4",
                           "vidora12a.mp4", ".vidora000099.mp4.tmp.mp4", "other.mp4"}) {
    write_file(dir / name, "");
  }
  // Only "VIDORA000041.MP4" and "vidora000007.mp4" parse. The hidden temporary name for 99 begins
  // with a dot and does not parse, so the answer is 41 + 1.
  EXPECT_EQ(next_output_number(dir.path()), 42u);
}

TEST(NextOutputNumber, CountsEntriesOfEveryKind) {
  TempDir dir;
  write_file(dir / "vidora+5.mp4", "");
  EXPECT_EQ(next_output_number(dir.path()), 6u);
  // A directory counts like any file, raising the answer from 6 to 11.
  fs::create_directory(dir / "vidora000010.mp4");
  EXPECT_EQ(next_output_number(dir.path()), 11u);
  // Making a link may need rights the test lacks. The dangling link still counts as an entry named
  // for 20.
  if (!testing::try_symlink(dir / "nowhere", dir / "vidora000020.mp4")) {
    GTEST_SKIP() << "links: this system does not let the test make them";
  }
  EXPECT_EQ(next_output_number(dir.path()), 21u);
}

TEST(NextOutputNumber, AMillionGivesSevenDigits) {
  TempDir dir;
  write_file(dir / "vidora999999.mp4", "");
  std::uint64_t next = next_output_number(dir.path());
  EXPECT_EQ(next, 1000000u);
  EXPECT_EQ(output_file_name(next), "vidora1000000.mp4");
  EXPECT_EQ(output_number_of(output_file_name(next)), next);
}

TEST(NextOutputNumber, NamesThatAreNotTextDoNotStopTheListing) {
  TempDir dir;
  // Entries whose names are not valid text are skipped by file_name_text, and the listing goes on
  // to find 3.
  write_file(dir / std::string("\xff\xfe.mp4"), "");
  write_file(dir / "vidora000003.mp4", "");
  write_file(dir / std::string("z\xff"), "");
  EXPECT_EQ(next_output_number(dir.path()), 4u);
}

TEST(NextOutputNumber, WrapsAfterTheLargestNumber) {
  TempDir dir;
  write_file(dir / "vidora18446744073709551615.mp4", "");
  // Adding 1 to the uint64 maximum wraps to 0.
  EXPECT_EQ(next_output_number(dir.path()), 0u);
}

}  // namespace
}  // namespace vidora
