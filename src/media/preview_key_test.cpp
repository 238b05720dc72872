#include "media/preview_key.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "media/siphash.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::sys_seconds;

std::string le64(std::uint64_t value) {
  std::string bytes;
  for (int shift = 0; shift < 64; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
  return bytes;
}

std::uint64_t siphash13_of(const std::string& bytes) {
  SipHasher hasher = siphash13_zero_key();
  hasher.write(bytes);
  return hasher.finish();
}

struct LayoutCase {
  std::string path;
  PathStyle style;
  SourceStamp stamp;
  std::uint64_t recipe;
  std::string source_bytes;    // the byte sequence but for the recipe, written out by hand
  std::uint64_t earlier_key;   // what versions without recipe numbers named the copy
  std::uint64_t expected_key;  // its SipHash-1-3, from an independent implementation
};

// The keys name copies that outlive the program, so the byte layout is pinned
// here: a changed layout would silently orphan every copy made before.
TEST(PreviewCacheKey, HashesTheDocumentedByteSequence) {
  const LayoutCase cases[] = {
      // Components back to back, then the count rotr(rotr(0 + 1, 2) + 2, 2),
      // then length and time with their presence tags.
      {"/a/bc",
       PathStyle::kPosix,
       {5, 7},
       1,
       "a" + std::string("bc") + le64(0x9000000000000000ULL) + le64(1) + le64(5) + le64(1) +
           le64(7),
       0xea0c4adf37eaaa3aULL,
       0x9110f067e31fa5ecULL},
      // A drive prefix: its kind's number, the upper-cased letter as one byte;
      // metadata absent: two zeros.
      {"c:\\x",
       PathStyle::kWindows,
       {},
       2,
       le64(5) + "C" + "x" + le64(0x4000000000000000ULL) + le64(0) + le64(0),
       0xf994ae03873fb3e5ULL,
       0xb65ed0a8136830edULL},
      // A UNC prefix: each text part as its length and its bytes; a length
      // without a usable time.
      {"\\\\srv\\sh\\f",
       PathStyle::kWindows,
       {0, std::nullopt},
       1,
       le64(4) + le64(3) + "srv" + le64(2) + "sh" + "f" + le64(0x4000000000000000ULL) + le64(1) +
           le64(0) + le64(0),
       0x8938f3c1e211d23cULL,
       0xdd0a74c241dccefaULL},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.path);
    const std::uint64_t key = preview_cache_key(c.path, c.style, c.stamp, c.recipe);
    EXPECT_EQ(key, siphash13_of(c.source_bytes + le64(c.recipe)));
    EXPECT_EQ(key, c.expected_key);
    // Copies made before recipes had numbers are not found under the new
    // name, nor are those of another recipe.
    EXPECT_EQ(siphash13_of(c.source_bytes), c.earlier_key);
    EXPECT_NE(key, c.earlier_key);
    EXPECT_NE(preview_cache_key(c.path, c.style, c.stamp, c.recipe + 1), key);
  }
}

struct PairCase {
  std::string first;
  std::string second;
  PathStyle style;
  bool same_key;
};

TEST(PreviewCacheKey, DependsOnThePathsComponentsOnly) {
  const PathStyle posix = PathStyle::kPosix;
  const PathStyle windows = PathStyle::kWindows;
  const PairCase cases[] = {
      {"/v/clip.mp4", "/v/clip.mp4", posix, true},
      {"/v/clip.mp4", "/v//clip.mp4/", posix, true},
      {"/v/clip.mp4", "/v/./clip.mp4", posix, true},
      {"/v/clip.mp4", "/v/clip.MP4", posix, false},
      {"/v/clip.mp4", "/w/clip.mp4", posix, false},
      // The same bytes in other components: the count tells them apart.
      {"/ab/c", "/a/bc", posix, false},
      {"/abc", "/a/bc", posix, false},
      {"/v/a\\b", "/v/a/b", posix, false},
      {"c:\\v\\x.mp4", "C:/v/x.mp4", windows, true},
      {"C:\\v\\x.mp4", "D:\\v\\x.mp4", windows, false},
      {"C:\\v\\x.mp4", "\\v\\x.mp4", windows, false},
      {"\\\\?\\C:\\v\\x.mp4", "C:\\v\\x.mp4", windows, false},
      {"\\\\s\\h\\x.mp4", "\\\\?\\UNC\\s\\h\\x.mp4", windows, false},
      // Prefix text parts are length-prefixed, so they cannot trade bytes.
      {"\\\\sa\\b\\x", "\\\\s\\ab\\x", windows, false},
  };
  const SourceStamp stamp{1000, 1700000000};
  for (const PairCase& c : cases) {
    EXPECT_EQ(preview_cache_key(c.first, c.style, stamp, 1) ==
                  preview_cache_key(c.second, c.style, stamp, 1),
              c.same_key)
        << c.first << " / " << c.second;
  }
}

TEST(PreviewCacheKey, DependsOnLengthAndModificationTime) {
  const std::string path = "/v/clip.mp4";
  const PathStyle posix = PathStyle::kPosix;
  const SourceStamp base{1000, 1700000000};
  const std::uint64_t key = preview_cache_key(path, posix, base, 1);
  EXPECT_EQ(preview_cache_key(path, posix, base, 1), key);

  const SourceStamp others[] = {
      {1001, 1700000000},
      {1000, 1700000001},
      {std::nullopt, 1700000000},
      {1000, std::nullopt},
      {0, 1700000000},
      {1000, 0},
      {},
  };
  for (const SourceStamp& other : others) {
    EXPECT_NE(preview_cache_key(path, posix, other, 1), key)
        << other.length_bytes.value_or(0) << " " << other.modified_unix_seconds.value_or(0);
  }
  // A present zero is not the same as an absent value.
  EXPECT_NE(preview_cache_key(path, posix, SourceStamp{0, 0}, 1),
            preview_cache_key(path, posix, SourceStamp{}, 1));
}

TEST(PreviewCacheKey, NativeFormUsesThisSystemsGrammar) {
  const fs::path source = "/videos/a b/clip.mp4";
  const SourceStamp stamp{42, 1700000000};
  EXPECT_EQ(preview_cache_key(source, stamp, 1),
            preview_cache_key(native_path_bytes(source), native_path_style(), stamp, 1));
}

class SourceStampTest : public ::testing::Test {
 protected:
  // Whether the file now carries the time `when`, to the second: not every
  // system keeps every time (wine sets none before 1970), and some keep no
  // fraction.
  [[nodiscard]] bool set_modified(const fs::path& path,
                                  std::chrono::system_clock::time_point when) {
    using std::chrono::floor;
    const fs::file_time_type time = std::chrono::file_clock::from_sys(when);
    std::error_code error;
    fs::last_write_time(path, time, error);
    if (error) return false;
    const fs::file_time_type kept = fs::last_write_time(path, error);
    return !error && floor<seconds>(kept) == floor<seconds>(time);
  }
  testing::TempDir dir_;
};

TEST_F(SourceStampTest, ReadsLengthAndWholeSecondsOfTheTarget) {
  fs::path file = dir_ / "clip.mp4";
  testing::write_file(file, "12345");
  ASSERT_TRUE(
      set_modified(file, sys_seconds(seconds(1700000000)) + std::chrono::milliseconds(900)));
  std::vector<fs::path> sources = {file};
  if (testing::try_symlink(file, dir_ / "link.mp4")) sources.push_back(dir_ / "link.mp4");

  for (const fs::path& source : sources) {
    SourceStamp stamp = read_source_stamp(source);
    EXPECT_EQ(stamp.length_bytes, 5u) << source;
    EXPECT_EQ(stamp.modified_unix_seconds, 1700000000u) << source;  // fraction dropped
  }
}

TEST_F(SourceStampTest, TimeBefore1970IsAbsent) {
  fs::path file = dir_ / "old.mp4";
  testing::write_file(file, "x");
  if (!set_modified(file, sys_seconds(seconds(-86400)))) {
    GTEST_SKIP() << "this system keeps no time before 1970";
  }
  SourceStamp stamp = read_source_stamp(file);
  EXPECT_EQ(stamp.length_bytes, 1u);
  EXPECT_EQ(stamp.modified_unix_seconds, std::nullopt);

  ASSERT_TRUE(set_modified(file, sys_seconds(seconds(0))));
  EXPECT_EQ(read_source_stamp(file).modified_unix_seconds, 0u);
}

TEST_F(SourceStampTest, UnreadableMetadataGivesNeitherValue) {
  std::vector<fs::path> sources = {dir_ / "missing.mp4"};
  if (testing::try_symlink(dir_ / "gone.mp4", dir_ / "dangling.mp4")) {
    sources.push_back(dir_ / "dangling.mp4");
  }
  for (const fs::path& source : sources) {
    SourceStamp stamp = read_source_stamp(source);
    EXPECT_EQ(stamp.length_bytes, std::nullopt) << source;
    EXPECT_EQ(stamp.modified_unix_seconds, std::nullopt) << source;
  }
}

}  // namespace
}  // namespace vidora
