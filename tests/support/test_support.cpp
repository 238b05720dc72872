/*
 * Shared helpers for the unit tests: scratch folders, files written and read whole, clips and
 * first-frame measurements made with the installed ffmpeg and ffprobe, and checks of what the
 * platform allows. Each helper that touches the file system passes an error_code or checks a
 * return value, and reports trouble through gtest or its result rather than by throwing. Files
 * written here go through open_for_writing, so that children started by other threads never
 * inherit them. media_tools_missing caches its answer, so its probe runs once per process.
 */
#include "test_support.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <utility>

#include "platform/native_path.h"
#include "platform/process.h"
#include "tools/media_tools.h"

namespace vidora::testing {
namespace fs = std::filesystem;
namespace {

/// A name part that no other test process picks at the same time.
std::string unique_tag() {
  // One generator per thread, so that threads never share its state; two draws per tag make a
  // clash between processes less likely.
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
  // create_directory fails when the name is taken, so a clash simply tries a fresh tag; after 100
  // failures path_ stays empty.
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
  // An empty path_ means the constructor failed, and then nothing is removed.
  if (!path_.empty()) fs::remove_all(path_, error);
}

void write_file(const fs::path& path, const std::string& content) {
  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(open_for_writing(path), &std::fclose);
  // An ASSERT leaves this function only; the unique_ptr still closes the file on each way out.
  ASSERT_TRUE(out != nullptr) << "cannot write " << path;
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), out.get()), content.size())
      << "cannot write " << path;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A missing or unreadable file gives no bytes, so the result is an empty string.
  content << in.rdbuf();
  return content.str();
}

fs::path test_clip(const std::string& name, const std::vector<std::string>& ffmpeg_args) {
  const char* configured = std::getenv("VIDORA_TEST_CLIPS");
  fs::path folder = configured != nullptr ? fs::path(configured)
                                          : fs::temp_directory_path() / "vidora-test-clips";
  fs::create_directories(folder);
  fs::path clip = folder / name;
  // A clip already made, by this or another process, is reused without running ffmpeg.
  if (fs::exists(clip)) return clip;

  // Written under a private name and renamed, so that parallel test
  // processes never see a half-written clip.
  fs::path partial = folder / (unique_tag() + ".partial." + name);
  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};
  args.insert(args.end(), ffmpeg_args.begin(), ffmpeg_args.end());
  // ffmpeg takes the last argument as its output file.
  args.push_back(native_path_bytes(partial));
  auto run = run_and_capture(locate_media_tools().ffmpeg, args);
  if (!run || run->exit_code != 0) {
    // The failure does not stop the test here; the returned path then names no file.
    ADD_FAILURE() << "ffmpeg could not make " << name << ": "
                  << (run ? run->error : run.error().text());
    return clip;
  }
  // Only a whole clip ever gets the final name.
  fs::rename(partial, clip);
  return clip;
}

FirstFrame first_frame(const fs::path& file) {
  const MediaTools tools = locate_media_tools();
  FirstFrame frame;
  const std::vector<std::string> size_args = {"-v",  "error",         "-select_streams",
                                              "v:0", "-show_entries", "stream=width,height",
                                              "-of", "csv=p=0",       native_path_bytes(file)};
  auto size = run_and_capture(tools.ffprobe, size_args);
  if (size) {
    // "width,height" on the first line.
    std::istringstream line(size->output);
    char comma = 0;
    // A reply that does not read as number, comma, number resets the frame to zero sizes and no
    // grey level.
    if (!(line >> frame.width >> comma >> frame.height) || comma != ',') frame = FirstFrame{};
  }
  const std::vector<std::string> decode_args = {"-v",        "error", "-i", native_path_bytes(file),
                                                "-frames:v", "1",     "-f", "rawvideo",
                                                "-pix_fmt",  "gray",  "-"};
  auto pixels = run_and_capture(tools.ffmpeg, decode_args);
  if (pixels && !pixels->output.empty()) {
    double sum = 0;
    for (char byte : pixels->output) sum += static_cast<unsigned char>(byte);
    // The mean of the bytes, for example 0 and 255 giving 127.5.
    frame.mean_grey = sum / static_cast<double>(pixels->output.size());
  }
  return frame;
}

std::optional<std::string> media_tools_missing() {
#ifdef _WIN32
  // Running is not enough: under wine the locator may find the Linux
  // programs, which start but cannot open a Windows path. A frame written
  // and read back at one proves the pair.
  static const std::optional<std::string> missing = []() -> std::optional<std::string> {
    const MediaTools tools = locate_media_tools();
    const TempDir dir;
    const std::string frame = native_path_bytes(dir / "frame.nut");
    const std::vector<std::string> write_args = {
        "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=size=16x16:duration=0.04",
        "-frames:v",    "1",         "-y",    frame};
    const std::vector<std::string> read_args = {"-v", "error", "-show_streams", frame};
    // ffprobe reads the frame that ffmpeg wrote, so the pair is tried in this order and the first
    // one that fails is named.
    for (const auto& [tool, args] :
         {std::pair{tools.ffmpeg, write_args}, std::pair{tools.ffprobe, read_args}}) {
      auto run = run_and_capture(tool, args);
      if (!run || run->exit_code != 0) {
        return "needs ffmpeg and ffprobe that work with Windows paths; \"" + tool +
               "\" does not here";
      }
    }
    return std::nullopt;
  }();
  return missing;
#else
  return std::nullopt;
#endif
}

bool running_under_wine() {
#ifdef _WIN32
  // Only wine's ntdll has this export.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

std::optional<std::string> stand_ins_missing() {
#ifdef _WIN32
  return "the stand-in programs are POSIX shell scripts";
#else
  return std::nullopt;
#endif
}

bool try_symlink(const fs::path& target, const fs::path& link, bool to_folder) {
  std::error_code error;
  if (to_folder) {
    // The error_code overloads report a refused link instead of throwing.
    fs::create_directory_symlink(target, link, error);
  } else {
    fs::create_symlink(target, link, error);
  }
  return !error;
}

fs::path name_without_text_form(std::string_view prefix, std::string_view suffix) {
#ifdef _WIN32
  // 0xD800 is a high surrogate with no low surrogate after it.
  return path_from_utf8(prefix).native() + std::wstring(1, L'\xD800') +
         path_from_utf8(suffix).native();
#else
  // A lone 0xFF byte is never valid UTF-8.
  return std::string(prefix) + "\xFF" + std::string(suffix);
#endif
}

bool keeps_names_without_text_form(const fs::path& folder) {
  const fs::path probe = folder / name_without_text_form("probe-", ".tmp");
  // The name is kept when a file can be created under it.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(open_for_writing(probe), &std::fclose);
  if (file == nullptr) return false;
  // Closed before the removal, which may fail on an open file; a failed removal is ignored.
  file.reset();
  std::error_code error;
  fs::remove(probe, error);
  return true;
}

void set_environment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // An empty value removes the variable.
  ::_putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  // The 1 replaces a value that is already set.
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

fs::path write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  // Owner may read, write and run the script; group and others may only read it.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  return path;
}

}  // namespace vidora::testing
