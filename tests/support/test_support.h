// Helpers shared by the unit tests: scratch folders and generated clips.
#pragma once

#include <filesystem>
#include <string>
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

/// Writes an executable shell script (a stand-in for a real program) and
/// returns its path.
std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body);

}  // namespace vidora::testing
