#include "export/stale_outputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "platform/file_ops.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(RemoveStaleOutputs, ClearsWhatDeadRunsLeftAndNothingElse) {
  TempDir dir;
  const std::set<std::string> dead = {
      // A killed run: its claim, its file, and one of an older version.
      ".vidora000001.mp4.lock",
      ".vidora000001.mp4.0123456789abcdef.tmp.mp4",
      ".vidora000001.mp4.tmp.mp4",
      // A temporary file whose lock file is gone, and a lock file alone.
      ".vidora000002.mp4.fedcba9876543210.tmp.mp4",
      ".vidora000003.mp4.lock",
  };
  const std::set<std::string> kept = {
      // A batch still writing number 4 holds its claim.
      ".vidora000004.mp4.lock",
      ".vidora000004.mp4.00000000000000aa.tmp.mp4",
      // Finished outputs and the user's own files.
      "vidora000001.mp4",
      "vidora000002.mp4",
      ".holiday.mp4.lock",
      ".vidora000005.mp4.notes",
      ".vidora000006.mp4.draft.tmp.mp4",
      "clip.tmp.mp4",
  };
  for (const std::set<std::string>* names : {&dead, &kept}) {
    for (const std::string& name : *names) write_file(dir / name, "x");
  }
  auto live = FileClaim::try_claim(dir / ".vidora000004.mp4.lock");
  ASSERT_TRUE(live && live->has_value());

  remove_stale_outputs(dir.path());
  EXPECT_EQ(names_in(dir.path()), kept);

  // Once its writer is gone, the last claim's files go too.
  live->reset();
  remove_stale_outputs(dir.path());
  std::set<std::string> user_files = kept;
  user_files.erase(".vidora000004.mp4.lock");
  user_files.erase(".vidora000004.mp4.00000000000000aa.tmp.mp4");
  EXPECT_EQ(names_in(dir.path()), user_files);
}

TEST(RemoveStaleOutputs, AFolderThatCannotBeListedIsLeftAlone) {
  TempDir dir;
  remove_stale_outputs(dir / "missing");
  write_file(dir / "a-file", "x");
  remove_stale_outputs(dir / "a-file");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"a-file"});
}

}  // namespace
}  // namespace vidora
