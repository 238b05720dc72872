#include "tools/find_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/native_path.h"
#include "platform/system_info.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

// The tool's file name as the locator looks for it: "ffprobe.exe" on Windows.
std::string exe(const std::string& name) { return name + std::string(executable_suffix()); }

// The first of the fixed program folders that holds `name`, as the locator
// falls back to; the executable's file name when none does.
std::string fallback_for(const std::string& name) {
  for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
    std::error_code error;
    if (fs::exists(folder + name, error)) return folder + name;
  }
  return exe(name);
}

// What the locator answers for a file it found.
std::string text_of(const fs::path& path) { return path_to_text_lossy(path); }

// An application installed at <temp>/app/bin/vidora: D is app/bin, P is app.
class FindToolTest : public ::testing::Test {
 protected:
  fs::path bin() const { return dir_ / "app" / "bin"; }
  fs::path app() const { return dir_ / "app"; }
  fs::path executable() const { return bin() / "vidora"; }

  // Creates an executable stand-in for the tool `name` in `folder`.
  fs::path place(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    return testing::write_script(folder / exe(name), "exit 0\n");
  }

  std::string find(const std::string& name) { return find_tool_for_executable(name, executable()); }

  void SetUp() override { fs::create_directories(bin()); }

  testing::TempDir dir_;
};

TEST_F(FindToolTest, InstalledCopiesWinInCandidateOrder) {
  // ffprobe's six candidates can all exist at once (its sub-folder is named
  // "ffmpeg"), so each removal must uncover the next one.
  const std::vector<fs::path> candidates = {
      place(bin(), "ffprobe"),
      place(bin() / "ffmpeg", "ffprobe"),
      place(bin() / "resources" / "ffmpeg", "ffprobe"),
      place(bin() / "resources", "ffprobe"),
      place(app() / "Resources" / "ffmpeg", "ffprobe"),
      place(app() / "Resources", "ffprobe"),
  };
  for (const fs::path& candidate : candidates) {
    EXPECT_EQ(find("ffprobe"), text_of(candidate));
    fs::remove(candidate);
  }
  EXPECT_EQ(find("ffprobe"), fallback_for("ffprobe"));
}

struct PairCase {
  std::string name;
  fs::path winner;  // relative to the temporary folder
  fs::path loser;
};

TEST_F(FindToolTest, FfmpegPairsInOrder) {
  // ffmpeg cannot be both a file in D and the folder D/ffmpeg; compare the
  // candidates that can exist together.
  const std::vector<PairCase> cases = {
      {"next to the executable over resources/ffmpeg", "app/bin", "app/bin/resources/ffmpeg"},
      {"ffmpeg sub-folder over resources", "app/bin/ffmpeg", "app/bin/resources"},
      {"resources over the parent's Resources/ffmpeg", "app/bin/resources", "app/Resources/ffmpeg"},
      {"resources/ffmpeg over the parent's Resources", "app/bin/resources/ffmpeg", "app/Resources"},
      {"ffmpeg sub-folder over resources/ffmpeg", "app/bin/ffmpeg", "app/bin/resources/ffmpeg"},
      {"next to the executable over the parent's Resources", "app/bin", "app/Resources"},
      {"the parent's Resources/ffmpeg alone", "app/Resources/ffmpeg", ""},
      {"the parent's Resources alone", "app/Resources", ""},
  };
  for (const PairCase& c : cases) {
    testing::TempDir fresh;
    fs::path program = fresh / "app" / "bin" / "vidora";
    fs::create_directories(program.parent_path());
    // The table writes "/"; the locator joins with the system's separator.
    fs::path winner = (fresh.path() / c.winner).make_preferred();
    fs::create_directories(winner);
    testing::write_script(winner / exe("ffmpeg"), "exit 0\n");
    if (!c.loser.empty()) {
      fs::create_directories(fresh.path() / c.loser);
      testing::write_script(fresh.path() / c.loser / exe("ffmpeg"), "exit 0\n");
    }
    EXPECT_EQ(find_tool_for_executable("ffmpeg", program), text_of(winner / exe("ffmpeg")))
        << c.name;
  }
}

TEST_F(FindToolTest, FolderNamedLikeTheToolDoesNotCount) {
  fs::create_directories(bin() / exe("ffprobe"));
  fs::path found = place(app() / "Resources", "ffprobe");
  EXPECT_EQ(find("ffprobe"), text_of(found));
  // A folder is never looked into under the tool's own name.
  place(bin() / "ffprobe", "ffprobe");
  EXPECT_EQ(find("ffprobe"), text_of(found));
}

TEST_F(FindToolTest, OnlyFolderCandidatesLeaveTheFallback) {
  for (const fs::path& folder :
       {bin() / "ffmpeg", bin() / "resources" / "ffmpeg", app() / "Resources" / "ffmpeg"}) {
    fs::create_directories(folder);
  }
  EXPECT_EQ(find("ffmpeg"), fallback_for("ffmpeg"));
}

TEST_F(FindToolTest, LinksAreFollowed) {
  fs::path target = place(dir_.path() / "elsewhere", "real-ffprobe");
  if (!testing::try_symlink(target, bin() / exe("ffprobe"))) {
    GTEST_SKIP() << "this system does not let the test make links";
  }
  EXPECT_EQ(find("ffprobe"), text_of(bin() / exe("ffprobe")));

  fs::remove(bin() / exe("ffprobe"));
  ASSERT_TRUE(testing::try_symlink(dir_ / "no-such-file", bin() / exe("ffprobe")));
  fs::create_directories(bin() / "resources");
  ASSERT_TRUE(testing::try_symlink(dir_ / "elsewhere", bin() / "resources" / exe("ffprobe"),
                                   /*to_folder=*/true));
  fs::path last = place(app() / "Resources", "ffprobe");
  EXPECT_EQ(find("ffprobe"), text_of(last)) << "a dangling link and a link to a folder";
}

TEST_F(FindToolTest, FolderNamesAreCaseSensitive) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names ignore case";
#endif
  place(bin() / "Resources", "ffprobe");
  place(app() / "resources", "ffprobe");
  place(bin() / "FFmpeg", "ffprobe");
  EXPECT_EQ(find("ffprobe"), fallback_for("ffprobe"));
}

TEST_F(FindToolTest, FolderNameWithoutTextFormIsReplaced) {
  fs::path odd = dir_.path() / testing::name_without_text_form("caf", "") / "bin";
  std::error_code error;
  if (!fs::create_directories(odd, error)) {
    GTEST_SKIP() << "this file system keeps no name without a text form: " << error.message();
  }
  place(odd, "ffprobe");
  fs::path replaced = dir_.path() / path_from_utf8("caf\uFFFD") / "bin" / exe("ffprobe");
  EXPECT_EQ(find_tool_for_executable("ffprobe", odd / "vidora"), text_of(replaced));
}

TEST_F(FindToolTest, UnknownToolGivesTheBareName) {
  EXPECT_EQ(find("vidora-no-such-tool"), exe("vidora-no-such-tool"));
}

TEST_F(FindToolTest, NothingInstalledFallsBackToTheSystemCopy) {
#ifndef _WIN32
  ASSERT_NE(fallback_for("ffmpeg"), "ffmpeg") << "the tests need an installed ffmpeg";
  EXPECT_EQ(fallback_for("ffmpeg").front(), '/');
#endif
  EXPECT_EQ(find("ffmpeg"), fallback_for("ffmpeg"));
}

struct ExecutableCase {
  std::string name;
  std::optional<fs::path> executable;
};

TEST(FindTool, ExecutablesWithoutCandidateFolders) {
  // The root folder has no parent: only the four candidates under it count,
  // and none of them exists on a test machine. A bare or unknown executable
  // path gives no candidates at all.
  const std::vector<ExecutableCase> cases = {
      {"in the root folder", fs::path("/vidora")},
      {"in a folder under the root", fs::path("/vidora-no-such-folder/vidora")},
      {"without a folder", fs::path("vidora")},
      {"unknown", std::nullopt},
  };
  for (const ExecutableCase& c : cases) {
    EXPECT_EQ(find_tool_for_executable("ffmpeg", c.executable), fallback_for("ffmpeg")) << c.name;
    EXPECT_EQ(find_tool_for_executable("vidora-no-such-tool", c.executable),
              exe("vidora-no-such-tool"))
        << c.name;
  }
}

TEST(FindTool, RunningExecutableFindsTheSystemTools) {
  // Nothing is installed beside the test binary.
  EXPECT_EQ(find_tool("ffmpeg"), fallback_for("ffmpeg"));
  EXPECT_EQ(find_tool("ffprobe"), fallback_for("ffprobe"));
  EXPECT_EQ(locate_media_tools(), (MediaTools{fallback_for("ffmpeg"), fallback_for("ffprobe")}));
}

}  // namespace
}  // namespace vidora
