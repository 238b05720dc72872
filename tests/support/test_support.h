// Helpers shared by the unit tests: scratch folders and generated clips.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidora::testing {

/// A fresh folder under the system's temporary folder, removed with its
/// contents when the object goes away.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// path() / name
  [[nodiscard]] std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

/// Writes `content` to `path`, creating or replacing the file.
void write_file(const std::filesystem::path& path, const std::string& content);
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

/// A clip made once per build tree by running the installed ffmpeg with
/// "-y -hide_banner -loglevel error" followed by `ffmpeg_args` and the
/// output path; `name` is the cached file's name, including its extension
/// (so it picks the container). Later calls with the same name reuse the
/// file. Safe to call from test processes running in parallel. Aborts the
/// test (FAIL) when ffmpeg fails.
///
/// Example: test_clip("h264_320x240.mp4",
///     {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=1",
///      "-c:v", "libx264", "-pix_fmt", "yuv420p"})
[[nodiscard]] std::filesystem::path test_clip(const std::string& name,
                                              const std::vector<std::string>& ffmpeg_args);

/// The first video frame of a file as the installed ffmpeg decodes it.
struct FirstFrame {
  unsigned width = 0;
  unsigned height = 0;
  /// The mean of its grey levels, 0 to 255; negative when nothing decoded.
  double mean_grey = -1;
};

/// The first frame of `file`; zero sizes when ffprobe finds no picture.
[[nodiscard]] FirstFrame first_frame(const std::filesystem::path& file);

/// Why this machine cannot run ffmpeg and ffprobe, or nothing when it can.
/// A POSIX test machine always has them (the tests fail without); a Windows
/// one has them only when a Windows build is installed where the locator
/// looks, which under wine it normally is not. Asked once per process.
[[nodiscard]] std::optional<std::string> media_tools_missing();

/// Whether this Windows program runs under wine, whose system libraries
/// differ from Windows' own in places a test may have to allow for.
[[nodiscard]] bool running_under_wine();

/// Why stand-in programs (POSIX shell scripts) cannot run here, or nothing.
[[nodiscard]] std::optional<std::string> stand_ins_missing();

/// A symbolic link at `link` to `target` (a folder when `to_folder`), where
/// the system lets a test make one; false where it does not (Windows without
/// the right to make links).
[[nodiscard]] bool try_symlink(const std::filesystem::path& target,
                               const std::filesystem::path& link, bool to_folder = false);

/// `prefix`, a character that has no text form, then `suffix`: a lone byte
/// 0xFF on POSIX, a lone surrogate on Windows, whose names are UTF-16. Read
/// lossily, the character becomes one U+FFFD on both.
[[nodiscard]] std::filesystem::path name_without_text_form(std::string_view prefix,
                                                           std::string_view suffix);

/// Whether the file system under `folder` keeps names without a text form
/// (wine's does not: it stores names as UTF-8).
[[nodiscard]] bool keeps_names_without_text_form(const std::filesystem::path& folder);

/// Sets the environment variable `name` of this process to `value`, or
/// removes it when `value` is nothing.
void set_environment(const std::string& name, const std::optional<std::string>& value);

/// Writes an executable shell script (a stand-in for a real program) and
/// returns its path.
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

}  // namespace vidora::testing

// Ends the current test as skipped when the machine lacks what it needs.
#define VIDORA_SKIP_WITHOUT_MEDIA_TOOLS()                               \
  if (auto vidora_missing = ::vidora::testing::media_tools_missing()) { \
    GTEST_SKIP() << *vidora_missing;                                    \
  }
#define VIDORA_SKIP_WITHOUT_STAND_INS()                               \
  if (auto vidora_missing = ::vidora::testing::stand_ins_missing()) { \
    GTEST_SKIP() << *vidora_missing;                                  \
  }
