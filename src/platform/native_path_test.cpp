#include "platform/native_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

// Names the narrow code page of a Windows system cannot spell.
const std::vector<std::string> kNames = {"João", "Vídeos", "Exportações", "東京", "ß ü ñ", "a b"};

TEST(PathFromUtf8, NamesTheFileThatTheTextNamesAndGivesTheSameBytesBack) {
  testing::TempDir folder;
  for (const std::string& name : kNames) {
    const std::string text = native_path_bytes(folder.path()) + "/" + name;
    const fs::path path = path_from_utf8(text);
    testing::write_file(path, name);
    // The same file, found by listing the folder rather than by the text.
    bool listed = false;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
      if (native_path_bytes(entry.path().filename()) == name) listed = true;
    }
    EXPECT_TRUE(listed) << name;
    EXPECT_EQ(testing::read_file(path), name);
    EXPECT_EQ(native_path_bytes(path_from_utf8(text)), text) << name;
  }
}

}  // namespace
}  // namespace vidora
