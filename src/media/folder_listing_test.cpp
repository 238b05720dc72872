#include "media/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& path : paths) out.push_back(path.filename().string());
  return out;
}

TEST(IsVideoFile, AcceptsRegularFilesWithAVideoExtension) {
  TempDir dir;
  struct FileCase {
    const char* name;
    bool video;
  };
  const std::vector<FileCase> cases = {
      {"a.mp4", true},           {"b.MOV", true},          {"movie.MP4", true},
      {"c.m4v", true},           {"d.mkv", true},          {"e.AVI", true},
      {"f.mts", true},           {"g.WebM", true},         {"h.m2ts", true},
      {"archive.tar.mkv", true}, {"movie.mp4.bak", false}, {"movie", false},
      {"notes.txt", false},      {".hidden.mp4", false},   {".mp4", false},
      {"trailing.", false},      {"i.mpeg", false},        {"j.mp", false},
      {"k.\xFFmp4", false},      {"\xFF.mp4", true},  // a name that is not text is not tested for
                                                      // "."
  };
  for (const FileCase& c : cases) {
    write_file(dir / c.name, "x");
    EXPECT_EQ(is_video_file(dir / c.name), c.video) << c.name;
  }
  fs::create_directory(dir / "clip.mp4");
  EXPECT_FALSE(is_video_file(dir / "clip.mp4"));
  EXPECT_FALSE(is_video_file(dir / "missing.mp4"));
  fs::create_symlink(dir / "a.mp4", dir / "link.mp4");
  EXPECT_TRUE(is_video_file(dir / "link.mp4"));
  fs::create_symlink(dir / "missing.mp4", dir / "dangling.mp4");
  EXPECT_FALSE(is_video_file(dir / "dangling.mp4"));
}

struct OrderCase {
  const char* a;
  const char* b;
  bool a_first;
};

TEST(CompareByFileName, BytesWithAToZFolded) {
  const std::vector<OrderCase> cases = {
      {"clip10.mp4", "clip2.mp4", true},
      {"clip2.mp4", "clip10.mp4", false},
      {"_intro.mp4", "abc.mp4", true},
      {"ABC.mp4", "abd.mp4", true},
      {"abd.mp4", "ABC.mp4", false},
      {"A.mp4", "a.mp4", false},
      {"a.mp4", "A.mp4", false},
      {"a.mp4", "a.mp4.mov", true},
      {"Z.mp4", "\xC3\x81.mp4", true},  // non-ASCII letters are not folded
      {"\xC3\xA1.mp4", "\xC3\x81.mp4", false},
      {"\xFF.mp4", "a.mp4", true},               // not text: the empty key
      {"/folder/b.mp4", "/other/a.mp4", false},  // only the file name counts
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(compare_by_file_name(c.a, c.b), c.a_first) << c.a << " < " << c.b;
  }
  EXPECT_TRUE(compare_by_file_name("/", "a.mp4"));
}

TEST(ListFolderSorted, KeepsVideoFilesOfOneLevelInNameOrder) {
  TempDir dir;
  for (const char* name : {"b.MOV", "A.mp4", "notes.txt", ".hidden.mp4", ".mp4", "clip10.mp4",
                           "clip2.mp4", "_intro.mkv"}) {
    write_file(dir / name, "x");
  }
  fs::create_directory(dir / "clip.mp4");
  write_file(dir / "clip.mp4" / "inner.mp4", "x");
  auto listing = list_folder_sorted(dir.path());
  ASSERT_TRUE(listing.has_value()) << listing.error().message;
  EXPECT_EQ(names(*listing),
            (std::vector<std::string>{"_intro.mkv", "A.mp4", "b.MOV", "clip10.mp4", "clip2.mp4"}));
  EXPECT_EQ((*listing)[0], dir / "_intro.mkv");
}

TEST(ListFolderSorted, NamesThatCompareEqualKeepTheListingOrder) {
  TempDir dir;
  for (const char* name : {"\xFE.mp4", "\xFF.mp4", "\xFD.mov", "a.mp4"})
    write_file(dir / name, "x");
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    std::string name = entry.path().filename().string();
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
  EXPECT_EQ(missing.error().message,
            "Não foi possível abrir a pasta: No such file or directory (os error 2)");
  write_file(dir / "file", "x");
  auto file = list_folder_sorted(dir / "file");
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().message, "Não foi possível abrir a pasta: Not a directory (os error 20)");
}

TEST(ListFolderSorted, AnEmptyListWhenNothingQualifies) {
  TempDir dir;
  write_file(dir / "photo.jpg", "x");
  auto listing = list_folder_sorted(dir.path());
  ASSERT_TRUE(listing.has_value());
  EXPECT_TRUE(listing->empty());
}

}  // namespace
}  // namespace vidora
