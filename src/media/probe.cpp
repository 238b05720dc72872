#include "media/probe.h"

#include <system_error>
#include <utility>
#include <vector>

#include "core/text.h"
#include "media/output_size.h"
#include "media/probe_report.h"
#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "slow/slow_status.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

// The file's length, links followed; 0 for what is not a regular file.
Expected<std::uint64_t> file_length(const fs::path& path) {
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (!error && fs::is_regular_file(status)) {
    std::uintmax_t size = fs::file_size(path, error);
    if (!error) return size;
  }
  if (error) return fail("Erro ao ler arquivo: " + system_error_from(error).text());
  return 0;
}

}  // namespace

VideoItem video_item_from_report(const fs::path& path, std::string id, std::string stream_url,
                                 std::uint64_t size_bytes, const nlohmann::json& document) {
  ProbeReport report = read_probe_report(document);
  OutputSize out = output_size(report.width, report.height);
  SlowMotionStatus slow = slow_motion_status(report.fps, document, path);

  VideoItem item;
  item.id = std::move(id);
  item.path = path_to_text_lossy(path);
  item.file_name = file_name_text(path).value_or("video.mp4");
  item.size_bytes = size_bytes;
  item.width = report.width;
  item.height = report.height;
  item.out_width = out.width;
  item.out_height = out.height;
  item.duration_sec = report.duration_sec;
  item.fps = report.fps;
  item.has_audio = report.has_audio;
  item.is_hdr = report.is_hdr;
  item.stream_url = std::move(stream_url);
  item.already_slow = slow.already_slow;
  item.slow_note = std::move(slow.slow_note);
  item.slow_source = std::move(slow.slow_source);
  item.slow_status = slow.slow_status;
  item.slow_out_fps = slow.slow_out_fps;
  item.coded_width = report.coded_width;
  item.coded_height = report.coded_height;
  item.interlaced = report.interlaced;
  item.video_stream = report.video_stream;
  return item;
}

Expected<VideoItem> probe_video(const fs::path& path, std::string id, std::string stream_url,
                                const MediaTools& tools) {
  Expected<std::uint64_t> size = file_length(path);
  if (!size) return std::unexpected(size.error());

  // The path goes to ffprobe in its native form, unchanged. Its exit status
  // and error output tell nothing the report does not: a file it cannot
  // read simply gets the defaults.
  const std::vector<std::string> args = {
      "-v",           "quiet",         "-print_format",        "json",
      "-show_format", "-show_streams", native_path_bytes(path)};
  auto run = run_and_capture(tools.ffprobe, args, tools.probe_time_limit);
  if (!run) return fail("Falha ao executar ffprobe: " + run.error().text());

  // A run ended at its time limit waited on a file that is not coming; the
  // file is listed as one that ffprobe could not read, whatever it printed
  // before, so that the scan answers with every other file.
  nlohmann::json document = run->cut_short ? nlohmann::json() : parse_probe_output(run->output);
  return video_item_from_report(path, std::move(id), std::move(stream_url), *size, document);
}

}  // namespace vidora
