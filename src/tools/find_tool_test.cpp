#include "tools/find_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

// The first of the fixed program folders that holds `name`, as the locator
// falls back to; the bare name when none does.
std::string fallback_for(const std::string& name) {
  for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
    std::error_code error;
    if (fs::exists(folder + name, error)) return folder + name;
  }
  return name;
}

// An application installed at <temp>/app/bin/vidora: D is app/bin, P is app.
class FindToolTest : public ::testing::Test {
 protected:
  fs::path bin() const { return dir_ / "app" / "bin"; }
  fs::path app() const { return dir_ / "app"; }
  fs::path executable() const { return bin() / "vidora"; }

  // Creates an executable stand-in at `folder`/`name`.
  fs::path place(const fs::path& folder, const std::string& name) {
    fs::create_directories(folder);
    return testing::write_script(folder / name, "exit 0\n");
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
    EXPECT_EQ(find("ffprobe"), candidate.string());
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
    fs::path exe = fresh / "app" / "bin" / "vidora";
    fs::create_directories(exe.parent_path());
    fs::path winner = fresh.path() / c.winner;
    fs::create_directories(winner);
    testing::write_script(winner / "ffmpeg", "exit 0\n");
    if (!c.loser.empty()) {
      fs::create_directories(fresh.path() / c.loser);
      testing::write_script(fresh.path() / c.loser / "ffmpeg", "exit 0\n");
    }
    EXPECT_EQ(find_tool_for_executable("ffmpeg", exe), (winner / "ffmpeg").string()) << c.name;
  }
}

TEST_F(FindToolTest, FolderNamedLikeTheToolDoesNotCount) {
  fs::create_directories(bin() / "ffprobe");
  fs::path found = place(app() / "Resources", "ffprobe");
  EXPECT_EQ(find("ffprobe"), found.string());
  // A folder is never looked into under the tool's own name.
  place(bin() / "ffprobe", "ffprobe");
  EXPECT_EQ(find("ffprobe"), found.string());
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
  fs::create_symlink(target, bin() / "ffprobe");
  EXPECT_EQ(find("ffprobe"), (bin() / "ffprobe").string());

  fs::remove(bin() / "ffprobe");
  fs::create_symlink(dir_ / "no-such-file", bin() / "ffprobe");
  fs::create_directories(bin() / "resources");
  fs::create_directory_symlink(dir_ / "elsewhere", bin() / "resources" / "ffprobe");
  fs::path last = place(app() / "Resources", "ffprobe");
  EXPECT_EQ(find("ffprobe"), last.string()) << "a dangling link and a link to a folder";
}

TEST_F(FindToolTest, FolderNamesAreCaseSensitive) {
  place(bin() / "Resources", "ffprobe");
  place(app() / "resources", "ffprobe");
  place(bin() / "FFmpeg", "ffprobe");
  EXPECT_EQ(find("ffprobe"), fallback_for("ffprobe"));
}

TEST_F(FindToolTest, FolderNameWithoutTextFormIsReplaced) {
  fs::path odd = dir_.path() / "caf\xE9" / "bin";
  fs::create_directories(odd);
  place(odd, "ffprobe");
  std::string expected = (dir_.path() / "caf\xEF\xBF\xBD" / "bin" / "ffprobe").string();
  EXPECT_EQ(find_tool_for_executable("ffprobe", odd / "vidora"), expected);
}

TEST_F(FindToolTest, UnknownToolGivesTheBareName) {
  EXPECT_EQ(find("vidora-no-such-tool"), "vidora-no-such-tool");
}

TEST_F(FindToolTest, NothingInstalledFallsBackToTheSystemCopy) {
  ASSERT_NE(fallback_for("ffmpeg"), "ffmpeg") << "the tests need an installed ffmpeg";
  EXPECT_EQ(find("ffmpeg"), fallback_for("ffmpeg"));
  EXPECT_EQ(fallback_for("ffmpeg").front(), '/');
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
    EXPECT_EQ(find_tool_for_executable("vidora-no-such-tool", c.executable), "vidora-no-such-tool")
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
