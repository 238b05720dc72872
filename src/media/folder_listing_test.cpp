/*
 * Runs is_video_file, compare_by_file_name and list_folder_sorted against real files in temporary
 * folders. Each file holds one byte, because only names and kinds of entry matter. Cases with
 * names that have no text form are added only where testing::keeps_names_without_text_form finds
 * that the file system keeps such names.
 */
#include "media/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_path.h"
#include "platform/system_error.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::name_without_text_form;
using testing::TempDir;
using testing::write_file;

// Gives the bare names as native bytes, so a test sees the order and the case exactly as the
// listing returned them.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& path : paths) out.push_back(native_path_bytes(path.filename()));
  return out;
}

TEST(IsVideoFile, AcceptsRegularFilesWithAVideoExtension) {
  TempDir dir;
  struct FileCase {
    fs::path name;
    bool video;
  };
  // Only the last extension counts, so "archive.tar.mkv" is a video and "movie.mp4.bak" is not.
  // The extension of "trailing." is only ".", which leaves an empty text after the dot is dropped.
  // ".hidden.mp4" and ".mp4" fail the leading-dot test.
  std::vector<FileCase> cases = {
      {"a.mp4", true},           {"b.MOV", true},          {"movie.MP4", true},
      {"c.m4v", true},           {"d.mkv", true},          {"e.AVI", true},
      {"f.mts", true},           {"g.WebM", true},         {"h.m2ts", true},
      {"archive.tar.mkv", true}, {"movie.mp4.bak", false}, {"movie", false},
      {"notes.txt", false},      {".hidden.mp4", false},   {".mp4", false},
      {"trailing.", false},      {"i.mpeg", false},        {"j.mp", false},
  };
  if (testing::keeps_names_without_text_form(dir.path())) {
    // A name that is not text is not tested for ".".
    cases.push_back({name_without_text_form("k.", "mp4"), false});
    cases.push_back({name_without_text_form("", ".mp4"), true});
  }
  for (const FileCase& c : cases) {
    write_file(dir.path() / c.name, "x");
    EXPECT_EQ(is_video_file(dir.path() / c.name), c.video) << c.name;
  }
  // A folder with a video's name fails because it is not a regular file.
  fs::create_directory(dir / "clip.mp4");
  EXPECT_FALSE(is_video_file(dir / "clip.mp4"));
  EXPECT_FALSE(is_video_file(dir / "missing.mp4"));
  // is_regular_file follows links, so a link to a.mp4 counts; a.mp4 was written in the loop above.
  if (!testing::try_symlink(dir / "a.mp4", dir / "link.mp4")) {
    GTEST_SKIP() << "links: this system does not let the test make them";
  }
  EXPECT_TRUE(is_video_file(dir / "link.mp4"));
  // ASSERT here, because making a link has just worked on this system.
  ASSERT_TRUE(testing::try_symlink(dir / "missing.mp4", dir / "dangling.mp4"));
  EXPECT_FALSE(is_video_file(dir / "dangling.mp4"));
}

struct OrderCase {
  fs::path a;
  fs::path b;
  bool a_first;
};

// Builds non-ASCII names from UTF-8 text, so the same names come out on every platform.
fs::path u8(std::string_view text) { return path_from_utf8(text); }

TEST(CompareByFileName, BytesWithAToZFolded) {
  // "clip10" sorts before "clip2" because bytes are compared and '1' is below '2'; there is no
  // numeric order. "A.mp4" and "a.mp4" fold to the same key, so neither comes first. "a.mp4" is a
  // prefix of "a.mp4.mov", so it sorts first.
  const std::vector<OrderCase> cases = {
      {"clip10.mp4", "clip2.mp4", true},
      {"clip2.mp4", "clip10.mp4", false},
      {"_intro.mp4", "abc.mp4", true},
      {"ABC.mp4", "abd.mp4", true},
      {"abd.mp4", "ABC.mp4", false},
      {"A.mp4", "a.mp4", false},
      {"a.mp4", "A.mp4", false},
      {"a.mp4", "a.mp4.mov", true},
      {"Z.mp4", u8("\xC3\x81.mp4"), true},  // non-ASCII letters are not folded
      {u8("\xC3\xA1.mp4"), u8("\xC3\x81.mp4"), false},
      {name_without_text_form("", ".mp4"), "a.mp4", true},  // not text: the empty key
      {"/folder/b.mp4", "/other/a.mp4", false},             // only the file name counts
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(compare_by_file_name(c.a, c.b), c.a_first) << c.a << " < " << c.b;
  }
  // "/" has an empty file name, so its key is the empty text, which comes before any key that is
  // not empty.
  EXPECT_TRUE(compare_by_file_name("/", "a.mp4"));
}

TEST(ListFolderSorted, KeepsVideoFilesOfOneLevelInNameOrder) {
  TempDir dir;
  for (const char* name : {"b.MOV", "A.mp4", "notes.txt", ".hidden.mp4", ".mp4", "clip10.mp4",
                           "clip2.mp4", "_intro.mkv"}) {
    write_file(dir / name, "x");
  }
  // A folder named like a video, with a video inside it: neither shows up, because directories are
  // not regular files and only one level is read.
  fs::create_directory(dir / "clip.mp4");
  write_file(dir / "clip.mp4" / "inner.mp4", "x");
  auto listing = list_folder_sorted(dir.path());
  ASSERT_TRUE(listing.has_value()) << listing.error().message;
  // "_intro" comes first because '_' is below the folded 'a'. "A.mp4" folds to "a.mp4", which puts
  // it before "b.MOV".
  EXPECT_EQ(names(*listing),
            (std::vector<std::string>{"_intro.mkv", "A.mp4", "b.MOV", "clip10.mp4", "clip2.mp4"}));
  // Each path is the folder joined with the entry's name.
  EXPECT_EQ((*listing)[0], dir / "_intro.mkv");
}

TEST(ListFolderSorted, NamesThatCompareEqualKeepTheListingOrder) {
  TempDir dir;
  if (!testing::keeps_names_without_text_form(dir.path())) {
    GTEST_SKIP() << "this file system keeps no name without a text form";
  }
  // None of the three is text, so all have the same (empty) key.
  for (const fs::path& name :
       {name_without_text_form("", ".mp4"), name_without_text_form("b", ".mp4"),
        name_without_text_form("c", ".mov"), fs::path("a.mp4")}) {
    write_file(dir.path() / name, "x");
  }
  // The expected order is the directory's own order for the three names without text, then
  // "a.mp4", whose key is not empty. This needs two passes over the folder to give the same order.
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = native_path_bytes(entry.path().filename());
    if (name != "a.mp4") listed.push_back(name);
  }
  listed.push_back("a.mp4");
  auto listing = list_folder_sorted(dir.path());
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(names(*listing), listed);
}

TEST(ListFolderSorted, AFolderThatCannotBeListed) {
  TempDir dir;
  auto missing = list_folder_sorted(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  // ENOENT and ENOTDIR; ERROR_FILE_NOT_FOUND and ERROR_DIRECTORY.
#ifdef _WIN32
  const SystemError not_found{2}, not_a_folder{267};
#else
  const SystemError not_found{2}, not_a_folder{20};
#endif
  EXPECT_EQ(missing.error().message, "Não foi possível abrir a pasta: " + not_found.text());
  // A regular file given as the folder fails with the not-a-folder error rather than giving an
  // empty list.
  write_file(dir / "file", "x");
  auto file = list_folder_sorted(dir / "file");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().message, "Não foi possível abrir a pasta: " + not_a_folder.text());
}

TEST(ListFolderSorted, AnEmptyListWhenNothingQualifies) {
  TempDir dir;
  write_file(dir / "photo.jpg", "x");
  auto listing = list_folder_sorted(dir.path());
  ASSERT_TRUE(listing.has_value());
  // A folder in which nothing qualifies gives an empty list, not a failure.
  EXPECT_TRUE(listing->empty());
}

}  // namespace
}  // namespace vidora
