/*
 * Runs whole batches through run_batch_export with the real ffmpeg, a recording application and a
 * fixed machine. It then checks the emitted events, the summary payload and the files written,
 * probing outputs with ffprobe. Helpers build tiny test clips, turn probe output into JSON and
 * pick events by name; summary_of demands that batch-done comes exactly once and last. Several
 * tests set a script as ffmpeg that logs its arguments, writes nothing or stalls on a named pipe,
 * so cancels, failures and filter chains can be observed. The fixture's machine always picks x264,
 * with four processors and unknown memory.
 */
#include "export/batch_export.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "export/running_batches.h"
#include "export/video_encode.h"
#include "media/probe.h"
#include "platform/process.h"
#include "probe_test_clips.h"
#include "recording_app.h"
#include "slow/slow_status.h"
#include "stand_in_pipes.h"
#include "test_lines.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RecordedEvent;
using testing::RecordingApp;
using testing::TempDir;
using testing::test_clip;
using testing::write_file;

// A tiny clip of `frames` test-pattern frames, made once per build tree.
VideoItem clip(unsigned width, unsigned height, unsigned fps, unsigned frames,
               const std::vector<std::string>& extra_args = {}) {
  // Size, rate and frame count go into the name, so equal calls share one cached file: clip(160,
  // 90, 30, 12) gives "batch_160x90_30fps_12f.mp4", the name expected in the error text further
  // down.
  std::string name = fmt::format("batch_{}x{}_{}fps_{}f{}.mp4", width, height, fps, frames,
                                 extra_args.empty() ? "" : "_tagged");
  // testsrc2 is generated by lavfi, so no input file is needed; -frames:v stops the clip after
  // `frames` frames.
  std::vector<std::string> args = {
      "-f",        "lavfi",
      "-i",        fmt::format("testsrc2=size={}x{}:rate={}", width, height, fps),
      "-frames:v", std::to_string(frames),
      "-c:v",      "libx264",
      "-pix_fmt",  "yuv420p"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  fs::path path = test_clip(name, args);

  VideoItem video;
  video.id = name;
  video.path = path.string();
  video.file_name = name;
  std::error_code error;
  video.size_bytes = fs::file_size(path, error);
  // The item asks for no scaling: output size equals source size, which later checks compare with
  // ffprobe's width and height.
  video.width = video.out_width = width;
  video.height = video.out_height = height;
  // Duration comes from the frame count: 12 frames at 30 fps give 0.4 s.
  video.duration_sec = static_cast<double>(frames) / fps;
  video.fps = fps;
  return video;
}

// Defaults give 160x90 at 30 fps with 12 frames; the three sizes the tests use make three distinct
// files.
VideoItem small_clip(unsigned width = 160, unsigned height = 90) {
  return clip(width, height, 30, 12);
}

json probe(const fs::path& file) {
  std::vector<std::string> args = {"-v",  "error", "-show_format", "-show_streams",
                                   "-of", "json",  file.string()};
  // Uses the located ffprobe rather than tools_, so probing still works in tests that set a script
  // as ffmpeg.
  auto run = run_and_capture(locate_media_tools().ffprobe, args);
  EXPECT_TRUE(run && run->exit_code == 0) << file;
  // With exceptions off, bad output parses to a discarded value instead of throwing; a run that
  // did not happen yields null JSON.
  return run ? json::parse(run->output, nullptr, false) : json();
}

json video_stream(const json& report) {
  // value with a default copes with a report that has no streams.
  for (const json& stream : report.value("streams", json::array())) {
    if (stream.value("codec_type", "") == "video") return stream;
  }
  // Records the failure but returns an empty object, so the caller's lookups still run.
  ADD_FAILURE() << "no video stream";
  return json::object();
}

double duration_of(const json& report) {
  // ffprobe writes the format duration as a string, hence stod.
  return std::stod(report["format"]["duration"].get<std::string>());
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

std::vector<RecordedEvent> named(const std::vector<RecordedEvent>& events,
                                 const std::string& name) {
  std::vector<RecordedEvent> result;
  std::copy_if(events.begin(), events.end(), std::back_inserter(result),
               [&](const RecordedEvent& event) { return event.name == name; });
  return result;
}

// The one "batch-done", which must be the batch's last event.
json summary_of(const std::vector<RecordedEvent>& events) {
  // Counted over all events, so a second batch-done anywhere fails, not only one before the end.
  EXPECT_EQ(named(events, "batch-done").size(), 1u);
  // Looks at the last event, so any event emitted after batch-done is caught too.
  if (events.empty() || events.back().name != "batch-done") {
    ADD_FAILURE() << "the batch did not end with batch-done";
    return json::object();
  }
  return events.back().payload;
}

class BatchExportTest : public ::testing::Test {
 protected:
  // Every test exports clips that the real ffmpeg makes.
  void SetUp() override { VIDORA_SKIP_WITHOUT_MEDIA_TOOLS(); }

  // Intensity, sharpness and size mode are fixed, so each test changes only what it is about.
  // Output goes to an "out" subfolder that the batch itself must create.
  ExportRequest request_for(std::vector<VideoItem> videos, std::string preset = "esporte_vivo") {
    ExportRequest request;
    request.dest_dir = (dest_.path() / "out").string();
    request.preset_id = std::move(preset);
    request.intensity = 0.8f;
    request.sharpness = SharpnessMode::kPrecise;
    request.size_mode = FileSizeMode::kLight;
    request.videos = std::move(videos);
    return request;
  }

  fs::path out() const { return dest_.path() / "out"; }

  // Passes no sources, so the default empty list is used; events pile up in app_ across calls
  // unless it is cleared.
  std::vector<RecordedEvent> run(const ExportRequest& request) {
    run_batch_export(app_, request, cancel_, machine_, tools_);
    return app_.events();
  }

  // Exports four videos, raising the cancel flag at the first progress event
  // that `moment` picks; returns the summary, which must tell a cancel with
  // nothing failed.
  json cancel_when(std::function<bool(const json&)> moment) {
    // Raises the shared flag from the event handler at the first progress payload that `moment`
    // accepts.
    app_.on_event = [this, moment](const RecordedEvent& event) {
      if (event.name == "batch-progress" && moment(event.payload)) cancel_->raise();
    };
    json summary = summary_of(
        run(request_for({small_clip(), small_clip(128, 72), small_clip(96, 54), small_clip()})));
    // Dropped jobs never count as failed, so the failed count stays zero and the error list stays
    // empty.
    EXPECT_EQ(summary["cancelled"], true);
    EXPECT_EQ(summary["failedCount"], 0);
    EXPECT_EQ(summary["errors"], json::array());
    return summary;
  }

  TempDir dest_;
  // The software encoder with two workers at most, the way a small machine
  // without a hardware encoder runs a batch.
  BatchMachine machine_{[](const MediaTools&, std::stop_token) { return EncoderKind::kX264; }, 4u,
                        std::nullopt};
  // The real tools, so most tests encode with ffmpeg for real.
  MediaTools tools_ = locate_media_tools();
  RecordingApp app_;
  CancelFlag cancel_ = std::make_shared<CancelSignal>();
};

TEST_F(BatchExportTest, ExportsEveryVideoInRequestOrderWithAPresetAndWithAuto) {
  const std::vector<VideoItem> videos = {small_clip(160, 90), small_clip(128, 72),
                                         small_clip(96, 54)};
  for (const char* preset : {"esporte_vivo", "auto"}) {
    SCOPED_TRACE(preset);
    // Each round starts with an empty destination and no events, so numbering starts again at 1
    // and summary_of sees a single batch-done.
    fs::remove_all(out());
    app_.clear();
    ExportRequest request = request_for(videos, preset);
    std::vector<RecordedEvent> events = run(request);

    json summary = summary_of(events);
    EXPECT_EQ(summary["exportedCount"], 3);
    EXPECT_EQ(summary["failedCount"], 0);
    EXPECT_EQ(summary["cancelled"], false);
    EXPECT_EQ(summary["errors"], json::array());
    EXPECT_EQ(summary["destDir"], request.dest_dir);
    // Four processors with x264 give two workers here, which the label states.
    EXPECT_EQ(summary["encoderLabel"], "CPU otimizada (x264) · 2× paralelo");
    // The summary adds up the source sizes read when the clips were made.
    EXPECT_EQ(summary["totalInputBytes"],
              videos[0].size_bytes + videos[1].size_bytes + videos[2].size_bytes);

    // Numbers are six digits from 1 in request order, so the i-th video's file can be named
    // directly.
    ASSERT_EQ(names_in(out()),
              (std::set<std::string>{"vidora000001.mp4", "vidora000002.mp4", "vidora000003.mp4"}));
    std::uint64_t output_bytes = 0;
    for (int i = 0; i < 3; ++i) {
      fs::path file = out() / fmt::format("vidora00000{}.mp4", i + 1);
      output_bytes += fs::file_size(file);
      json stream = video_stream(probe(file));
      EXPECT_EQ(stream["width"], videos[i].width) << file;
      EXPECT_EQ(stream["height"], videos[i].height) << file;
      // Without slow_all the rate stays at the source's 30 fps.
      EXPECT_EQ(stream["r_frame_rate"], "30/1") << file;
    }
    EXPECT_EQ(summary["totalOutputBytes"], output_bytes);

    // The first progress comes before any worker has a job; one event marks
    // each job's start and one its end.
    std::vector<RecordedEvent> progress = named(events, "batch-progress");
    // One start and one end event per job plus the first event: 3 × 2 + 1 = 7 at least.
    ASSERT_GE(progress.size(), 7u);
    // The first event goes out before the workers start, so no worker is active and no job is
    // done.
    EXPECT_EQ(progress.front().payload["activeWorkers"], 0);
    EXPECT_EQ(progress.front().payload["currentIndex"], 0);
    EXPECT_EQ(progress.front().payload["totalFiles"], 3);
    // currentIndex ends at 3, the count of finished jobs.
    EXPECT_EQ(progress.back().payload["currentIndex"], 3);
    EXPECT_EQ(progress.back().payload["encoderLabel"], summary["encoderLabel"]);
  }
}

TEST_F(BatchExportTest, SlowsFastFootageToSixtyFramesAndMarksIt) {
  // A 120 fps clip of 20 frames is slowed; the 30 fps clip is too slow for that and counts as low
  // fps.
  VideoItem fast = clip(160, 90, 120, 20);
  VideoItem slow_source = small_clip();
  ExportRequest request = request_for({fast, slow_source});
  request.slow_all = true;
  json summary = summary_of(run(request));
  EXPECT_EQ(summary["exportedCount"], 2);
  EXPECT_EQ(summary["slowEnabled"], true);
  EXPECT_EQ(summary["slowAppliedCount"], 1);
  EXPECT_EQ(summary["slowLowFpsCount"], 1);
  EXPECT_EQ(summary["slowAlreadyCount"], 0);
  // The first event's stage text reports how many videos get slowed: one of two.
  EXPECT_NE(app_.events().front().payload["stage"].get<std::string>().find(
                " · slow-motion 50% em 1 de 2 · "),
            std::string::npos);

  json source = probe(fast.path);
  json slowed = probe(out() / "vidora000001.mp4");
  EXPECT_EQ(video_stream(slowed)["r_frame_rate"], "60/1");
  // Half speed doubles the duration; 2/60 s allows two frames' slack at 60 fps.
  EXPECT_NEAR(duration_of(slowed), 2 * duration_of(source), 2.0 / 60);
  // The comment tag is the mark that lets a later scan recognise the output.
  EXPECT_EQ(slowed["format"]["tags"].value("comment", ""), kSlowMotionMark);

  // A later scan takes the file as already slow.
  SlowMotionStatus status = slow_motion_status(60, slowed, out() / "vidora000001.mp4");
  EXPECT_TRUE(status.already_slow);
  EXPECT_EQ(status.slow_source, "vidora");
  EXPECT_EQ(status.slow_status, SlowStatus::kAlreadySlow);

  json normal = probe(out() / "vidora000002.mp4");
  // The output that was not slowed carries no comment tag at all.
  EXPECT_FALSE(normal["format"].contains("tags") && normal["format"]["tags"].contains("comment"));
}

TEST_F(BatchExportTest, AVideoAlreadySlowIsNotSlowedAgain) {
  VideoItem fast = clip(160, 90, 120, 20);
  // Flagged as already slow, so the 120 fps clip is counted as such and not slowed again.
  fast.already_slow = true;
  ExportRequest request = request_for({fast});
  request.slow_all = true;
  json summary = summary_of(run(request));
  EXPECT_EQ(summary["slowAppliedCount"], 0);
  EXPECT_EQ(summary["slowAlreadyCount"], 1);
  json output = probe(out() / "vidora000001.mp4");
  // It comes out at 30 fps rather than the 60 a slowed clip gets.
  EXPECT_EQ(video_stream(output)["r_frame_rate"], "30/1");
}

TEST_F(BatchExportTest, APortraitFourKClipIsScaledToTenEightyWide) {
  // Two frames keep the 2160x3840 encode short; out_width and out_height ask for 1080x1920.
  VideoItem portrait = clip(2160, 3840, 30, 2);
  portrait.out_width = 1080;
  portrait.out_height = 1920;
  json summary = summary_of(run(request_for({portrait})));
  // ASSERT stops before probing a file that a failed export never wrote; the dump shows the
  // errors.
  ASSERT_EQ(summary["exportedCount"], 1) << summary.dump();
  json stream = video_stream(probe(out() / "vidora000001.mp4"));
  EXPECT_EQ(stream["width"], 1080);
  EXPECT_EQ(stream["height"], 1920);
}

TEST_F(BatchExportTest, AnHdrClipGoesThroughToneMapping) {
  // The extra arguments tag the clip with BT.2020 colour and the SMPTE 2084 transfer; is_hdr marks
  // the item as HDR for the export.
  VideoItem hdr =
      clip(160, 90, 30, 4,
           {"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"});
  hdr.is_hdr = true;
  json summary = summary_of(run(request_for({hdr})));
  ASSERT_EQ(summary["exportedCount"], 1) << summary.dump();
  json stream = video_stream(probe(out() / "vidora000001.mp4"));
  // The output must be 8-bit 4:2:0 at its source width.
  EXPECT_EQ(stream["pix_fmt"], "yuv420p");
  EXPECT_EQ(stream["width"], 160);
}

TEST_F(BatchExportTest, NumbersFollowTheFilesAlreadyThere) {
  fs::create_directories(out());
  // Matching ignores case and follows the highest number present: 41 in capitals beats 7, so the
  // new files get 42 and 43.
  write_file(out() / "VIDORA000041.MP4", "old");
  write_file(out() / "vidora000007.mp4", "old");
  json summary = summary_of(run(request_for({small_clip(), small_clip(128, 72)})));
  EXPECT_EQ(summary["exportedCount"], 2);
  EXPECT_EQ(names_in(out()), (std::set<std::string>{"VIDORA000041.MP4", "vidora000007.mp4",
                                                    "vidora000042.mp4", "vidora000043.mp4"}));
  // Files already there are left untouched.
  EXPECT_EQ(testing::read_file(out() / "VIDORA000041.MP4"), "old");
  // The second video, 128 wide, takes 43.
  EXPECT_EQ(video_stream(probe(out() / "vidora000043.mp4"))["width"], 128);
}

TEST_F(BatchExportTest, AFailedVideoIsRecordedAndLeavesItsNumberFree) {
  // Same clip, but pointed at a path that does not exist, so its encode fails.
  VideoItem missing = small_clip();
  missing.path = (dest_.path() / "missing.mp4").string();
  missing.file_name = "missing.mp4";
  json summary = summary_of(run(request_for({small_clip(), missing, small_clip(128, 72)})));
  EXPECT_EQ(summary["exportedCount"], 2);
  EXPECT_EQ(summary["failedCount"], 1);
  ASSERT_EQ(summary["errors"].size(), 1u);
  // The message names the file, then the encode error; the parenthesis opens details that vary.
  EXPECT_TRUE(summary["errors"][0].get<std::string>().starts_with(
      "missing.mp4: erro durante a codificação ("))
      << summary["errors"][0];
  // Number 2 belongs to the failed video and stays unused; the others keep their request-order
  // numbers.
  EXPECT_EQ(names_in(out()), (std::set<std::string>{"vidora000001.mp4", "vidora000003.mp4"}));
}

TEST_F(BatchExportTest, ARunThatReportsSuccessWithoutWritingIsAFailure) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // A stand-in ffmpeg that ends well but writes nothing.
  tools_.ffmpeg = testing::write_script(dest_ / "ffmpeg", "exit 0\n").string();
  // A zero exit with no output file counts as a failure.
  json summary = summary_of(run(request_for({small_clip()})));
  EXPECT_EQ(summary["exportedCount"], 0);
  EXPECT_EQ(summary["failedCount"], 1);
  EXPECT_EQ(summary["errors"],
            json::array({"batch_160x90_30fps_12f.mp4: erro durante a codificação"}));
  // Nothing is left in the destination, not even a partial file.
  EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(BatchExportTest, ADestinationUnderAFileEndsAtOnceWithOneSummary) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // A regular file where a folder must go makes the folder creation fail.
  write_file(dest_ / "a-file", "x");
  ExportRequest request = request_for({small_clip(), small_clip(128, 72)});
  request.dest_dir = (dest_ / "a-file" / "out").string();
  // slow_all is set so the failure summary must still report it.
  request.slow_all = true;
  int probes = 0;
  // Counts encoder picks; none may happen, since the folder never comes to exist.
  machine_.pick_encoder = [&](const MediaTools&, std::stop_token) {
    ++probes;
    return EncoderKind::kX264;
  };
  // A stand-in ffmpeg that notes every run, kept outside the destination.
  TempDir tools_dir;
  // The script appends a line per run to a file beside itself, so any ffmpeg run leaves a trace
  // outside the destination.
  tools_.ffmpeg = testing::write_script(tools_dir / "ffmpeg", "echo run >> \"$0.runs\"\n").string();
  run(request);

  std::vector<RecordedEvent> events = app_.events();
  // Only batch-done: not even the first progress event is sent.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "batch-done");
  // Apart from the failed count, destination, error and slow flag, every field keeps its zero or
  // empty value; elapsedSec stays 0 because the failure summary never sets it.
  json expected = {
      {"exportedCount", 0},
      {"failedCount", 2},
      {"cancelled", false},
      {"elapsedSec", 0.0},
      {"totalInputBytes", 0},
      {"totalOutputBytes", 0},
      {"destDir", request.dest_dir},
      {"encoderLabel", ""},
      {"errors", {"Não foi possível criar pasta de destino: Not a directory (os error 20)"}},
      {"slowEnabled", true},
      {"slowAppliedCount", 0},
      {"slowAlreadyCount", 0},
      {"slowLowFpsCount", 0},
  };
  EXPECT_EQ(events[0].payload, expected);
  // No encoder pick, no ffmpeg run, and nothing created in the temporary folder.
  EXPECT_EQ(probes, 0);
  EXPECT_FALSE(fs::exists(tools_.ffmpeg + ".runs")) << "ffmpeg ran";
  EXPECT_EQ(names_in(dest_.path()), std::set<std::string>{"a-file"});
}

TEST_F(BatchExportTest, ACancelDuringTheFirstEncodesDropsEveryJobInHand) {
  // A nonzero activeWorkers means a job has begun; jobs dropped in hand leave no file.
  json summary = cancel_when([](const json& progress) { return progress["activeWorkers"] != 0; });
  EXPECT_EQ(summary["exportedCount"], 0);
  EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(BatchExportTest, ACancelAfterAFinishedFileKeepsThatFileOnly) {
  // A nonzero currentIndex means at least one job has finished.
  json summary = cancel_when([](const json& progress) { return progress["currentIndex"] != 0; });
  // Both workers' first jobs may have finished; nothing after them started.
  std::set<std::string> names = names_in(out());
  // Every exported file is present, and dropped jobs leave nothing behind.
  EXPECT_EQ(summary["exportedCount"], names.size());
  EXPECT_GE(names.size(), 1u);
  for (const std::string& name : names) {
    // Numbers 3 and 4 belong to jobs that must never start.
    EXPECT_TRUE(name == "vidora000001.mp4" || name == "vidora000002.mp4") << name;
  }
}

TEST_F(BatchExportTest, ACancelEndsABatchWhoseSourceNeverDelivers) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // The source is a named pipe that nobody writes, so its ffmpeg (the
  // automatic look's analysis first, where there is one) waits for ever
  // without a word. The cancel comes once the first ffmpeg has started.
  for (const char* preset : {"esporte_vivo", "auto"}) {
    SCOPED_TRACE(preset);
    TempDir work;
    testing::Gate source(work / "source.mp4");
    testing::SignalPipe started(work / "started");
    // The script writes a line to the signal pipe, then execs the real ffmpeg with the same
    // arguments, so the test learns that the first ffmpeg has started.
    tools_.ffmpeg =
        testing::write_script(work / "ffmpeg", "echo started > '" + started.path().string() +
                                                   "'\nexec '" + locate_media_tools().ffmpeg +
                                                   "' \"$@\"\n")
            .string();
    VideoItem video = small_clip();
    video.path = source.path().string();
    // A fresh flag each round, so the last round's cancel does not reach this one.
    cancel_ = std::make_shared<CancelSignal>();
    app_.clear();

    // The batch runs on its own thread because it blocks on the pipe until cancelled.
    std::jthread batch([&] { run(request_for({video}, preset)); });
    // Waits at most 30 s for the first ffmpeg before raising the cancel.
    EXPECT_TRUE(started.await_line(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    cancel_->raise();
    // join returns only once the cancel has ended the blocked run.
    batch.join();

    json summary = summary_of(app_.events());
    EXPECT_EQ(summary["cancelled"], true);
    EXPECT_EQ(summary["exportedCount"], 0);
    EXPECT_EQ(summary["failedCount"], 0);
    EXPECT_TRUE(fs::is_empty(out())) << "the dropped job leaves nothing behind";
  }
}

TEST_F(BatchExportTest, ACancelEndsAStalledEncoderTestAndTheBatchAtOnce) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // The first hardware test encode stalls, as on a hung GPU driver, and its
  // time limit is far away: only the cancel can end it. The driver answers
  // once the test has seen the batch end (or given up on it).
  TempDir work;
  testing::Gate driver(work / "driver");
  testing::SignalPipe testing_encoder(work / "testing");
  const fs::path runs = work / "runs";
  // The script logs each run's arguments. A run with lavfi among them is taken as the encoder
  // test: it signals, blocks reading the driver pipe, then fails. Any other run execs the real
  // ffmpeg.
  tools_.ffmpeg =
      testing::write_script(work / "ffmpeg",
                            fmt::format("echo \"$*\" >> '{}'\n"
                                        "case \" $* \" in *' lavfi '*)\n"
                                        "  echo testing > '{}'\n"
                                        "  : < '{}'\n"
                                        "  exit 1;;\n"
                                        "esac\n"
                                        "exec '{}' \"$@\"\n",
                                        runs.string(), testing_encoder.path().string(),
                                        driver.path().string(), locate_media_tools().ffmpeg))
          .string();
  // An hour's limit, so only the cancel can end the test within the 30 s waits.
  tools_.encoder_test_time_limit = std::chrono::hours(1);
  // The real probe, so the stall happens inside the encoder pick.
  machine_.pick_encoder = probe_hardware_encoder;

  std::jthread batch([&] { run(request_for({small_clip(), small_clip(128, 72)})); });
  EXPECT_TRUE(
      testing_encoder.await_line(std::chrono::steady_clock::now() + std::chrono::seconds(30)))
      << "no encoder test started";
  cancel_->raise();
  // batch-done must arrive before the driver pipe is opened, so the batch cannot still be waiting
  // on the stalled script.
  std::vector<RecordedEvent> events = app_.wait_for("batch-done", 1, std::chrono::seconds(30));
  // Opening the gate releases the script's read, so nothing stays blocked after the test.
  driver.open();
  batch.join();

  // The batch goes its usual way to the end, with nothing left to do.
  std::vector<std::string> names;
  for (const RecordedEvent& event : events) names.push_back(event.name);
  // Only the first progress event and the summary follow, with no job events after the cancel.
  EXPECT_EQ(names, (std::vector<std::string>{"batch-progress", "batch-done"}));
  json summary = summary_of(app_.events());
  EXPECT_EQ(summary["cancelled"], true);
  EXPECT_EQ(summary["exportedCount"], 0);
  EXPECT_EQ(summary["failedCount"], 0);
  EXPECT_EQ(summary["errors"], json::array());
  // The stopped test is the only ffmpeg run: no further test, no encode.
  EXPECT_EQ(testing::lines_of_file(runs).size(), 1u);
  EXPECT_TRUE(fs::is_empty(out()));
}

// ffprobe reports no field order for DV, MJPEG or MPEG-4 in AVI. From the
// records the real ffprobe makes of them, the export deinterlaces DV first
// (and brings PAL 16:9 to its displayed 1024 x 576), and the progressive
// codecs keep exactly the chain they always had.
TEST_F(BatchExportTest, DeinterlacesDvOfUnknownFieldOrderOnly) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // Each case pairs a probed clip with the full -vf chain its export must use.
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {probe_clips::dv_pal(),
       "bwdif=mode=send_frame,fps=30,scale=w=1024:h=576:flags=bicubic,setsar=1,format=yuv420p"},
      {probe_clips::avi_of("mjpeg"), "fps=30,setsar=1,format=yuv420p"},
      {probe_clips::avi_of("mpeg4"), "fps=30,setsar=1,format=yuv420p"},
  };
  std::vector<VideoItem> videos;
  for (const auto& [clip, chain] : cases) {
    // Probed with the real tools, so each item holds what ffprobe reports; the ids are v0001 to
    // v0003.
    auto video = probe_video(clip, fmt::format("v{:04}", videos.size() + 1), "u", tools_);
    ASSERT_TRUE(video) << video.error().message;
    videos.push_back(*video);
  }
  const fs::path runs = dest_ / "runs";
  // The script logs a "run" line, then each argument on its own line, then execs the real ffmpeg.
  tools_.ffmpeg = testing::write_script(dest_ / "ffmpeg",
                                        fmt::format("printf '%s\\n' run \"$@\" >> '{}'\n"
                                                    "exec '{}' \"$@\"\n",
                                                    runs.string(), locate_media_tools().ffmpeg))
                      .string();
  ExportRequest request = request_for(videos);
  // Zero intensity and sharpness off keep the expected chains down to the steps listed above.
  request.intensity = 0.0f;
  request.sharpness = SharpnessMode::kOff;
  json summary = summary_of(run(request));
  EXPECT_EQ(summary["exportedCount"], cases.size()) << summary.dump();

  // Each run's arguments follow its "run" line: the input after "-i", the
  // chain after "-vf".
  std::map<std::string, std::string> chains;
  const std::vector<std::string> lines = testing::lines_of_file(runs);
  for (auto run = lines.begin(); run != lines.end(); ++run) {
    if (*run != "run") continue;
    // A run's arguments end at the next "run" line or at the end of the log.
    const auto end = std::find(run + 1, lines.end(), "run");
    const auto input = std::find(run + 1, end, "-i");
    const auto chain = std::find(run + 1, end, "-vf");
    // Stops unless the run has both an input and a chain argument after it.
    ASSERT_TRUE(input + 1 < end && chain + 1 < end);
    EXPECT_EQ(std::find(run + 1, end, "-map"), end) << "one picture stream: nothing to map";
    // Keyed by input path; a later run of the same input would overwrite the earlier chain.
    chains[*(input + 1)] = *(chain + 1);
  }
  // Exactly one chain per source clip.
  ASSERT_EQ(chains.size(), cases.size());
  for (const auto& [clip, chain] : cases) EXPECT_EQ(chains[clip.string()], chain) << clip;
}

TEST_F(BatchExportTest, AFileThatAppearsUnderTheFinalNameIsNotReplaced) {
  app_.on_event = [&](const RecordedEvent& event) {
    // When a progress event names vidora000001.mp4 as output, another file is written under that
    // name before the export ends.
    if (event.name == "batch-progress" && event.payload["outputFileName"] == "vidora000001.mp4") {
      write_file(out() / "vidora000001.mp4", "theirs");
    }
  };
  json summary = summary_of(run(request_for({small_clip()})));
  // The export still succeeds, under the next free number.
  EXPECT_EQ(summary["exportedCount"], 1);
  // The file written by the handler is kept as it was, and the export lands as number 2.
  EXPECT_EQ(testing::read_file(out() / "vidora000001.mp4"), "theirs");
  EXPECT_EQ(names_in(out()), (std::set<std::string>{"vidora000001.mp4", "vidora000002.mp4"}));
  EXPECT_EQ(video_stream(probe(out() / "vidora000002.mp4"))["width"], 160);
}

TEST_F(BatchExportTest, TheBatchThreadCountsAsRunningWhileItWorks) {
  std::atomic<bool> running_seen{false};
  // Samples export_running from inside the batch's own events.
  app_.on_event = [&](const RecordedEvent&) {
    if (export_running()) running_seen.store(true);
  };
  // The arguments are copied into the thread; the RunningBatchMark is moved in and released when
  // the thread function returns.
  std::jthread batch(batch_export_thread, std::ref(app_), request_for({small_clip()}), cancel_,
                     tools_, std::vector<std::filesystem::path>{}, RunningBatchMark());
  batch.join();
  EXPECT_TRUE(running_seen.load());
  // Once the thread has joined, its mark is gone and no batch counts as running.
  EXPECT_FALSE(export_running());
  EXPECT_EQ(summary_of(app_.events())["exportedCount"], 1);
}

}  // namespace
}  // namespace vidora
