// Folder scan benchmark: the parallel scan against the same ffprobe runs
// made one after another.
//
// Makes one tiny clip (64 x 64, 5 frames) and copies it N times into a
// scratch folder, scans the folder with `scan_folder` as the page would,
// then runs ffprobe with the probe's own arguments on every file in
// sequence. Prints both wall times and their ratio.
//
//   scan_bench [N]      (N clips, 200 by default)
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "media/folder_listing.h"
#include "media/probe_pool.h"
#include "media/scan.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "state/app_state.h"
#include "state/media_registry.h"
#include "tools/media_tools.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Removes the scratch folder with everything in it.
class ScratchFolder {
 public:
  // The folder name carries a number from std::random_device, so two runs at once or a folder left
  // behind by a crashed run do not share a folder; create_directories also makes any missing
  // parents.
  ScratchFolder() {
    std::random_device random;
    path_ = vidora::temp_directory() / fmt::format("vidora-scan-bench-{}", random());
    fs::create_directories(path_);
  }
  // Copying is deleted because each copy's destructor would remove the same folder while the other
  // object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // The error_code overload of remove_all keeps a failed removal from throwing out of the
  // destructor.
  ~ScratchFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Encodes one clip with ffmpeg, then copies it to clip00002 up to clipN, so every file costs the
// probe the same. At 25 frames per second, 0.2 seconds gives the 5 frames. With a count of 1 only
// the first file is made.
bool make_clips(const fs::path& folder, unsigned count, const vidora::MediaTools& tools) {
  fs::path first = folder / "clip00001.mp4";
  const std::vector<std::string> args = {
      "-y",          "-hide_banner", "-loglevel", "error",
      "-f",          "lavfi",        "-i",        "testsrc2=size=64x64:rate=25:duration=0.2",
      "-c:v",        "libx264",      "-pix_fmt",  "yuv420p",
      first.string()};
  auto run = vidora::run_and_capture(tools.ffmpeg, args);
  if (!run || run->exit_code != 0) {
    fmt::print(stderr, "scan_bench: ffmpeg could not make the clip: {}\n",
               run ? run->error : run.error().text());
    return false;
  }
  // The folder is new, so no target exists yet; copy_file with default options would throw if one
  // did.
  for (unsigned i = 2; i <= count; ++i) {
    fs::copy_file(first, folder / fmt::format("clip{:05}.mp4", i));
  }
  return true;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number parses as 0, which the check below rejects as a usage error.
  unsigned count = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 200;
  if (count == 0) {
    fmt::print(stderr, "usage: scan_bench [N]   (N > 0 clips)\n");
    return 2;
  }
  ScratchFolder scratch;
  const vidora::MediaTools tools = vidora::locate_media_tools();
  if (!make_clips(scratch.path(), count, tools)) return 1;

  vidora::AppState state(std::make_shared<vidora::MediaRegistry>(), 1, tools,
                         vidora::temp_directory());
  auto processors = vidora::logical_processor_count();
  Clock::time_point scan_start = Clock::now();
  auto videos = vidora::scan_folder(scratch.path().string(), state);
  double scan_seconds = seconds_since(scan_start);
  // The scan has to return exactly one record per file made. Otherwise the message gives either
  // the record count or the scan's error.
  if (!videos || videos->size() != count) {
    fmt::print(
        stderr, "scan_bench: the scan failed: {}\n",
        videos ? fmt::format("{} of {} records", videos->size(), count) : videos.error().message);
    return 1;
  }

  // The sequential pass probes the same files in sorted order, one ffprobe at a time, with the
  // arguments the probe uses.
  auto listing = vidora::list_folder_sorted(scratch.path());
  Clock::time_point serial_start = Clock::now();
  for (const fs::path& clip : *listing) {
    const std::vector<std::string> args = {"-v",           "quiet",         "-print_format", "json",
                                           "-show_format", "-show_streams", clip.string()};
    auto run = vidora::run_and_capture(tools.ffprobe, args);
    // Only a failure to start ffprobe stops the benchmark; its exit code and output are not looked
    // at.
    if (!run) {
      fmt::print(stderr, "scan_bench: ffprobe failed: {}\n", run.error().text());
      return 1;
    }
  }
  double serial_seconds = seconds_since(serial_start);

  fmt::print("clips: {}\n", count);
  fmt::print("probe threads: {}\n", vidora::probe_thread_count(processors, count));
  fmt::print("scan_folder: {:.3f} s\n", scan_seconds);
  fmt::print("ffprobe one after another: {:.3f} s\n", serial_seconds);
  // Above 1 means the parallel scan was faster: for example, 4.0 s one after another over 1.0 s
  // for the scan prints 4.00.
  fmt::print("ratio (one after another / scan): {:.2f}\n", serial_seconds / scan_seconds);
  return 0;
}
