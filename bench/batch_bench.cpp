// Batch export benchmark: the parallel batch against the same ffmpeg runs
// made one after another.
//
// Generates N test clips (by default eight 10-second 1080p60 clips with
// noise, so the encoder has real detail to work on), exports them through
// `run_batch_export` as the page would start it, then runs the very same
// per-video ffmpeg command lines in sequence. Prints both wall times, their
// ratio, and the CPU utilisation of each run: CPU seconds of the child
// processes over wall seconds times logical processors. Where the system
// tells (/proc/stat), it also prints the share of the machine's processor
// time that stayed idle during each run: on a shared machine the
// utilisation alone cannot tell idle cores from cores that others used.
//
//   batch_bench [--clips N] [--seconds S] [--size WxH] [--fps F]
//               [--preset ID] [--rounds N] [--workdir DIR]
//
// Clips are kept in the work folder (by default the system's temporary
// folder) and reused by later runs with the same settings.
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "export/batch_export.h"
#include "export/encoder.h"
#include "export/look_adjustment.h"
#include "export/video_encode.h"
#include "export/worker_pool_size.h"
#include "filters/filter_chain.h"
#include "filters/preset.h"
#include "platform/process.h"
#include "platform/system_info.h"
#include "recording_app.h"
#include "slow/slow_plan.h"
#include "tools/media_tools.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  unsigned clips = 8;
  unsigned seconds = 10;
  unsigned width = 1920;
  unsigned height = 1080;
  unsigned fps = 60;
  std::string preset = "esporte_vivo";
  unsigned rounds = 1;
  fs::path workdir = vidora::temp_directory() / "vidora-batch-bench";
};

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view flag = argv[i];
    std::string value = argv[i + 1];
    if (flag == "--clips") {
      options.clips = static_cast<unsigned>(std::stoul(value));
    } else if (flag == "--seconds") {
      options.seconds = static_cast<unsigned>(std::stoul(value));
    } else if (flag == "--fps") {
      options.fps = static_cast<unsigned>(std::stoul(value));
    } else if (flag == "--size") {
      if (std::sscanf(value.c_str(), "%ux%u", &options.width, &options.height) != 2) return false;
    } else if (flag == "--rounds") {
      options.rounds = static_cast<unsigned>(std::stoul(value));
    } else if (flag == "--preset") {
      options.preset = value;
    } else if (flag == "--workdir") {
      options.workdir = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && options.clips > 0 && options.seconds > 0 && options.rounds > 0;
}

double child_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct SystemTicks {
  unsigned long long idle = 0;
  unsigned long long total = 0;
};

// The machine's processor time so far, from the first line of /proc/stat.
std::optional<SystemTicks> system_ticks() {
  std::ifstream stat("/proc/stat");
  std::string line;
  if (!std::getline(stat, line) || !line.starts_with("cpu ")) return std::nullopt;
  std::istringstream fields(line.substr(4));
  SystemTicks ticks;
  unsigned long long value = 0;
  for (int index = 0; fields >> value; ++index) {
    ticks.total += value;
    if (index == 3 || index == 4) ticks.idle += value;  // idle and iowait
  }
  return ticks;
}

// Wall time, child CPU time and the machine's idle share of one measured
// stretch.
class Stopwatch {
 public:
  Stopwatch()
      : wall_start_(Clock::now()), cpu_start_(child_cpu_seconds()), ticks_start_(system_ticks()) {}
  [[nodiscard]] double wall_seconds() const {
    return std::chrono::duration<double>(Clock::now() - wall_start_).count();
  }
  [[nodiscard]] double cpu_seconds() const { return child_cpu_seconds() - cpu_start_; }
  [[nodiscard]] std::optional<double> idle_share() const {
    std::optional<SystemTicks> now = system_ticks();
    if (!now || !ticks_start_ || now->total == ticks_start_->total) return std::nullopt;
    return static_cast<double>(now->idle - ticks_start_->idle) /
           static_cast<double>(now->total - ticks_start_->total);
  }

 private:
  Clock::time_point wall_start_;
  double cpu_start_;
  std::optional<SystemTicks> ticks_start_;
};

std::optional<vidora::VideoItem> make_clip(const Options& options, unsigned index,
                                           const vidora::MediaTools& tools) {
  fs::path path =
      options.workdir / fmt::format("clip{:02}_{}x{}_{}fps_{}s.mp4", index, options.width,
                                    options.height, options.fps, options.seconds);
  if (!fs::exists(path)) {
    // A different pattern offset per clip, and noise so that every frame has
    // detail to encode, as real footage has.
    std::vector<std::string> args = {
        "-y",
        "-hide_banner",
        "-loglevel",
        "error",
        "-f",
        "lavfi",
        "-i",
        fmt::format("testsrc2=size={}x{}:rate={}:duration={},noise=alls=12:allf=t,hue=h={}",
                    options.width, options.height, options.fps, options.seconds, index * 40),
        "-c:v",
        "libx264",
        "-preset",
        "veryfast",
        "-crf",
        "20",
        "-pix_fmt",
        "yuv420p",
        path.string()};
    auto run = vidora::run_and_capture(tools.ffmpeg, args);
    if (!run || run->exit_code != 0) {
      fmt::print(stderr, "cannot make {}: {}\n", path.string(),
                 run ? run->error : run.error().text());
      return std::nullopt;
    }
  }
  vidora::VideoItem video;
  video.id = fmt::format("v{:04}", index + 1);
  video.path = path.string();
  video.file_name = path.filename().string();
  video.size_bytes = fs::file_size(path);
  video.width = video.out_width = options.width;
  video.height = video.out_height = options.height;
  video.duration_sec = options.seconds;
  video.fps = options.fps;
  return video;
}

// The command line the batch's worker builds for `video`, but without the
// automatic look's analysis (the preset given must be a fixed one for the
// two runs to match exactly).
std::vector<std::string> sequential_args(const vidora::VideoItem& video,
                                         const vidora::ExportRequest& request,
                                         vidora::EncoderKind kind, unsigned filter_threads,
                                         const fs::path& output) {
  vidora::SlowPlan plan = vidora::plan_slow_motion(video, request.slow_all);
  vidora::EncodeRequest encode;
  encode.video = video;
  encode.plan = plan;
  encode.filter_chain = vidora::build_filter_chain(
      vidora::adjust_look(vidora::preset_by_id(request.preset_id).params, request.intensity,
                          request.sharpness),
      video.is_hdr, video.width != video.out_width || video.height != video.out_height, plan);
  encode.temp_path = output;
  encode.filter_threads = filter_threads;
  encode.size_mode = request.size_mode;
  return vidora::encode_arguments(encode, kind, !vidora::hwaccel_args(kind).empty());
}

struct Measured {
  double wall = 0;
  double cpu = 0;
  std::optional<double> idle;
};

Measured measure(const Stopwatch& watch) {
  return Measured{watch.wall_seconds(), watch.cpu_seconds(), watch.idle_share()};
}

void print_run(std::string_view name, const Measured& run, unsigned cores) {
  fmt::print("{:<12} wall {:8.2f} s   cpu {:8.2f} s   utilisation {:5.1f} %   machine idle {}\n",
             name, run.wall, run.cpu, 100.0 * run.cpu / (run.wall * cores),
             run.idle ? fmt::format("{:.1f} %", 100.0 * *run.idle) : "n/a");
}

Measured run_batch(const vidora::ExportRequest& request, const vidora::MediaTools& tools,
                   std::string& summary) {
  fs::remove_all(request.dest_dir);
  vidora::testing::RecordingApp app;
  auto cancel = std::make_shared<vidora::CancelSignal>();
  Stopwatch watch;
  vidora::run_batch_export(app, request, cancel, vidora::this_machine(), tools);
  summary = app.wait_for_done().back().payload.dump();
  return measure(watch);
}

std::optional<Measured> run_sequential(const vidora::ExportRequest& request,
                                       const vidora::MediaTools& tools, vidora::EncoderKind kind,
                                       unsigned filter_threads, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  Stopwatch watch;
  for (std::size_t i = 0; i < request.videos.size(); ++i) {
    auto args = sequential_args(request.videos[i], request, kind, filter_threads,
                                dir / fmt::format("out{:02}.mp4", i));
    auto run = vidora::run_and_capture(tools.ffmpeg, args);
    if (!run || run->exit_code != 0) {
      fmt::print(stderr, "sequential run {} failed: {}\n", i,
                 run ? run->error : run.error().text());
      return std::nullopt;
    }
  }
  return measure(watch);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    fmt::print(stderr,
               "usage: batch_bench [--clips N] [--seconds S] [--size WxH] [--fps F] "
               "[--preset ID] [--rounds N] [--workdir DIR]\n");
    return 2;
  }
  fs::create_directories(options.workdir);
  const vidora::MediaTools tools = vidora::locate_media_tools();
  std::vector<vidora::VideoItem> videos;
  for (unsigned i = 0; i < options.clips; ++i) {
    auto video = make_clip(options, i, tools);
    if (!video) return 1;
    videos.push_back(*video);
  }

  const unsigned cores = vidora::logical_processor_count().value_or(1);
  const vidora::EncoderKind kind = vidora::probe_hardware_encoder(tools);
  const vidora::WorkerPool pool =
      vidora::size_worker_pool(cores, kind, vidora::total_physical_memory(), videos.size());
  fmt::print(
      "{} clips of {} s at {}x{} {} fps; {} logical processors; {}; {} workers, {} filter "
      "threads\n",
      videos.size(), options.seconds, options.width, options.height, options.fps, cores,
      vidora::encoder_label(kind), pool.workers, pool.filter_threads);

  vidora::ExportRequest request;
  request.dest_dir = (options.workdir / "batch-out").string();
  request.preset_id = options.preset;
  request.intensity = 1;
  request.sharpness = vidora::SharpnessMode::kPrecise;
  request.size_mode = vidora::FileSizeMode::kMedium;
  request.videos = videos;

  // Rounds alternate the two runs; on a shared machine the fastest round of
  // each is the one least disturbed by others.
  std::optional<Measured> best_batch;
  std::optional<Measured> best_sequential;
  for (unsigned round = 1; round <= options.rounds; ++round) {
    std::string summary;
    Measured batch = run_batch(request, tools, summary);
    if (round == 1) fmt::print("summary: {}\n", summary);
    std::optional<Measured> sequential = run_sequential(request, tools, kind, pool.filter_threads,
                                                        options.workdir / "sequential-out");
    if (!sequential) return 1;
    fmt::print("round {}\n", round);
    print_run("  batch", batch, cores);
    print_run("  sequential", *sequential, cores);
    if (!best_batch || batch.wall < best_batch->wall) best_batch = batch;
    if (!best_sequential || sequential->wall < best_sequential->wall) best_sequential = sequential;
  }
  fmt::print("best of {}\n", options.rounds);
  print_run("  batch", *best_batch, cores);
  print_run("  sequential", *best_sequential, cores);
  fmt::print("speed-up       {:.2f}x (sequential wall / batch wall)\n",
             best_sequential->wall / best_batch->wall);
  return 0;
}
