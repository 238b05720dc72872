// Test helper: a compiled stand-in for ffprobe and ffmpeg, built for every
// system, so that tests can follow a path from the page to the media tools
// where no real tool or shell is at hand. It decodes nothing; what it
// proves is that every path it is given names the file the test made.
//
// It tells the tools apart by their arguments:
//   "-print_format json"   ffprobe: prints a report of one 160x90 video
//                          stream at 30 fps lasting 2 s for the file named
//                          last
//   "-f lavfi"             an encoder probe of ffmpeg: fails, as a machine
//                          without hardware encoders does
//   "-i INPUT ... OUTPUT"  ffmpeg: writes a few bytes to OUTPUT (the last
//                          argument); with "-progress pipe:1" it first
//                          prints the progress lines of a finished encode
//
// Every file it is given must exist, or it fails with status 1 and says
// which. When VIDORA_STAND_IN_LOG names a file, each run appends its
// arguments to it, one a line, and a blank line after them.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/native_path.h"
#include "platform/program_arguments.h"
#include "platform/system_info.h"
#include "stand_in_video.h"

namespace {

using Arguments = std::vector<std::string>;

constexpr std::string_view kReport =
    R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264","width":160,)"
    R"("height":90,"avg_frame_rate":"30/1","r_frame_rate":"30/1"}],)"
    R"("format":{"duration":"2.000000","format_name":"mov,mp4,m4a,3gp,3g2,mj2"}})"
    "\n";
constexpr std::string_view kProgress = "frame=60\nout_time_us=2000000\nspeed=1.5x\nprogress=end\n";

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

bool has_pair(const Arguments& args, std::string_view key, std::string_view value) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == key && args[i + 1] == value) return true;
  }
  return false;
}

std::optional<std::string> value_after(const Arguments& args, std::string_view key) {
  auto found = std::find(args.begin(), args.end(), key);
  if (found == args.end() || found + 1 == args.end()) return std::nullopt;
  return *(found + 1);
}

// Opened for reading, as the real tools open their input: a name that
// reached this program damaged opens nothing.
bool readable(const std::string& utf8_path) {
  std::ifstream file(vidora::path_from_utf8(utf8_path), std::ios::binary);
  return file.is_open();
}

void log_arguments(const Arguments& args) {
  std::optional<std::string> log = vidora::environment_variable("VIDORA_STAND_IN_LOG");
  if (!log || log->empty()) return;
  std::string block;
  for (const std::string& arg : args) block += arg + "\n";
  block += "\n";
  // One write per run, so that runs started side by side do not interleave
  // their lines.
  std::ofstream file(vidora::path_from_utf8(*log), std::ios::binary | std::ios::app);
  file.write(block.data(), static_cast<std::streamsize>(block.size()));
}

int missing(std::string_view what, const std::string& path) {
  std::fprintf(stderr, "%.*s: %s: No such file or directory\n", static_cast<int>(what.size()),
               what.data(), path.c_str());
  return 1;
}

int play_ffprobe(const Arguments& args) {
  const std::string& input = args.back();
  if (!readable(input)) return missing("ffprobe", input);
  write(stdout, kReport);
  return 0;
}

int play_ffmpeg(const Arguments& args) {
  std::optional<std::string> input = value_after(args, "-i");
  if (!input || args.back() == *input) {
    std::fputs("ffmpeg: no input and output given\n", stderr);
    return 1;
  }
  if (!readable(*input)) return missing("ffmpeg", *input);
  const std::string& output = args.back();
  {
    std::ofstream file(vidora::path_from_utf8(output), std::ios::binary | std::ios::trunc);
    file << vidora::testing::stand_in_video();
    if (!file.flush()) {
      std::fprintf(stderr, "ffmpeg: %s: cannot be written\n", output.c_str());
      return 1;
    }
  }
  if (has_pair(args, "-progress", "pipe:1")) write(stdout, kProgress);
  return 0;
}

}  // namespace

int main(int argc, char** raw_argv) {
  vidora::use_binary_standard_streams();
  const Arguments args = vidora::program_arguments(argc, raw_argv);
  log_arguments(args);
  int status = 1;
  if (args.empty()) {
    std::fputs("media_tool_stand_in: no arguments\n", stderr);
  } else if (has_pair(args, "-print_format", "json")) {
    status = play_ffprobe(args);
  } else if (has_pair(args, "-f", "lavfi")) {
    std::fputs("ffmpeg: no hardware encoder on this machine\n", stderr);
  } else {
    status = play_ffmpeg(args);
  }
  std::fflush(stdout);
  return status;
}
