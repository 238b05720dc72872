#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "platform/process.h"
#include "tools/media_tools.h"

namespace vidora::testing {
namespace fs = std::filesystem;
namespace {

/// A name part that no other test process picks at the same time.
std::string unique_tag() {
  static thread_local std::random_device random;
  return std::to_string(random()) + "-" + std::to_string(random());
}

/// Opens `path` for writing while other threads may start children. On
/// POSIX the file is close-on-exec ("e"): a child started by another thread
/// meanwhile must not inherit it, or running it as a script fails with "Text
/// file busy". Windows children inherit only the handles they are given.
std::FILE* open_for_writing(const fs::path& path) {
#ifdef _WIN32
  return ::_wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wbe");
#endif
}

}  // namespace

TempDir::TempDir() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("vidora-test-" + unique_tag());
    std::error_code error;
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "cannot create a temporary folder";
}

TempDir::~TempDir() {
  std::error_code error;
  if (!path_.empty()) fs::remove_all(path_, error);
}

void write_file(const fs::path& path, const std::string& content) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(open_for_writing(path), &std::fclose);
  ASSERT_TRUE(out != nullptr) << "cannot write " << path;
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), out.get()), content.size())
      << "cannot write " << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

fs::path test_clip(const std::string& name, const std::vector<std::string>& ffmpeg_args) {
  const char* configured = std::getenv("VIDORA_TEST_CLIPS");
  fs::path folder = configured != nullptr ? fs::path(configured)
                                          : fs::temp_directory_path() / "vidora-test-clips";
  fs::create_directories(folder);
  fs::path clip = folder / name;
  if (fs::exists(clip)) return clip;

  // Written under a private name and renamed, so that parallel test
  // processes never see a half-written clip.
  fs::path partial = folder / (unique_tag() + ".partial." + name);
  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};
  args.insert(args.end(), ffmpeg_args.begin(), ffmpeg_args.end());
  args.push_back(partial.string());
  auto run = run_and_capture(locate_media_tools().ffmpeg, args);
  if (!run || run->exit_code != 0) {
    ADD_FAILURE() << "ffmpeg could not make " << name << ": "
                  << (run ? run->error : run.error().text());
    return clip;
  }
  fs::rename(partial, clip);
  return clip;
}

fs::path write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return path;
}

}  // namespace vidora::testing
