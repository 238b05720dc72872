#include "export/video_encode.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "error_kind_of.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "stand_in_pipes.h"
#include "stand_in_video.h"
#include "test_lines.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

// Shell lines that every stand-in starts with: `out` is the last argument
// (the temporary file) and `log` a file in the test's folder.
std::string prologue(const fs::path& log) {
  return "for out; do :; done\nlog='" + log.string() + "'\n";
}

// printf lines that write `lines` to standard output (escapes allowed).
std::string print_lines(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) body += "printf '" + line + "\\n'\n";
  return body;
}

struct Seen {
  float percent;
  double speed;
  bool operator==(const Seen&) const = default;
};

class EncodeRunTest : public ::testing::Test {
 protected:
  // A request for job 1 on worker 1 of a batch of two jobs and two workers,
  // with `body` as the stand-in ffmpeg.
  EncodeRequest request_for(const std::string& body, double duration_sec = 4.0,
                            SlowPlan plan = {30, false}) {
    EncodeRequest request;
    request.ffmpeg_path = testing::write_script(dir_ / "ffmpeg", prologue(log_) + body).string();
    request.video.path = (dir_ / "input.mp4").string();
    request.video.file_name = "input.mp4";
    request.video.duration_sec = duration_sec;
    request.filter_chain = "format=yuv420p";
    request.plan = plan;
    request.temp_path = dir_ / ".vidora1.tmp.mp4";
    request.cancel_flag = cancel_;
    request.batch_state = state_;
    request.filter_threads = 3;
    request.job_index = 1;
    request.worker_index = 1;
    request.on_progress = [this](BatchState& state) {
      seen_.push_back({state.progress[1], state.speeds[1]});
      if (cancel_at_progress_) cancel_->raise();
    };
    return request;
  }

  std::vector<std::string> logged() { return testing::lines_of_file(log_); }

  // The shell line that gives the stand-in's output a whole MP4; the first
  // `bytes` of it only, when given.
  std::string write_whole(std::optional<int> bytes = std::nullopt) {
    const fs::path whole = dir_ / "whole.mp4";
    if (!fs::exists(whole)) testing::write_file(whole, testing::stand_in_video());
    if (bytes)
      return "head -c " + std::to_string(*bytes) + " '" + whole.string() + "' > \"$out\"\n";
    return "cat '" + whole.string() + "' > \"$out\"\n";
  }

  static std::string error_of(const Expected<void>& result) {
    return result ? std::string("success") : result.error().message;
  }

  testing::TempDir dir_;
  fs::path log_ = dir_ / "log";
  CancelFlag cancel_ = std::make_shared<CancelSignal>();
  SharedBatchState state_ = std::make_shared<Guarded<BatchState>>(make_batch_state(2, 2));
  std::vector<Seen> seen_;
  bool cancel_at_progress_ = false;
};

TEST_F(EncodeRunTest, ArgumentList) {
  EncodeRequest request = request_for("");
  const std::string input = request.video.path;
  const std::string output = request.temp_path.string();
  EXPECT_EQ(testing::space_joined(encode_arguments(request, EncoderKind::kX264, false)),
            "-y -hide_banner -loglevel error -i " + input +
                " -filter_threads 3 -vf format=yuv420p -c:v libx264 -preset fast -crf 22 "
                "-maxrate 8M -bufsize 16M -an -movflags +faststart -progress pipe:1 -nostats " +
                output);

  request.plan = {60, true};
  request.size_mode = FileSizeMode::kLight;
  request.filter_threads = 2;
  const std::vector<std::string> args = encode_arguments(request, EncoderKind::kNvenc, true);
  EXPECT_EQ(testing::space_joined(args),
            "-y -hide_banner -loglevel error -hwaccel cuda -i " + input +
                " -filter_threads 2 -vf format=yuv420p -c:v h264_nvenc -preset p4 -tune hq -rc vbr "
                "-cq 27 -maxrate 7M -bufsize 14M -an -metadata comment=Vidora slow-motion 50% "
                "-movflags +faststart -progress pipe:1 -nostats " +
                output);
  EXPECT_EQ(args.size(), 35U) << "the comment is one argument";
  // Without hardware decoding the same kind has no "-hwaccel".
  EXPECT_EQ(encode_arguments(request, EncoderKind::kNvenc, false)[4], "-i");
}

// A file with a cover or several video streams maps the one its record
// describes, right after the input; one whose pictures are all covers maps
// nothing that exists and so fails like a file without video.
TEST_F(EncodeRunTest, ArgumentsMapTheRecordsPicture) {
  const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases = {
      {std::nullopt, " -filter_threads"},
      {0, " -map 0:0 -filter_threads"},
      {3, " -map 0:3 -filter_threads"},
      {kNoVideoStream, " -map 0:V -filter_threads"},
  };
  for (const auto& [stream, after_input] : cases) {
    EncodeRequest request = request_for("");
    request.video.video_stream = stream;
    const std::string input = request.video.path;
    EXPECT_EQ(testing::space_joined(encode_arguments(request, EncoderKind::kX264, false)),
              "-y -hide_banner -loglevel error -i " + input + after_input +
                  " 3 -vf format=yuv420p -c:v libx264 -preset fast -crf 22 -maxrate 8M "
                  "-bufsize 16M -an -movflags +faststart -progress pipe:1 -nostats " +
                  request.temp_path.string());
  }
}

struct ProgressCase {
  std::string name;
  double duration_sec;
  SlowPlan plan;
  std::vector<std::string> lines;
  std::vector<Seen> seen;
};

TEST_F(EncodeRunTest, ProgressSequences) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  const std::vector<ProgressCase> cases = {
      {"time and speed",
       4.0,
       {30, false},
       {"frame=1", "speed=1.75x", "out_time_us=1000000", "speed=N/A", "out_time_us=N/A",
        "speed=0.00x", "out_time_us=2000000", "speed=-1x", "out_time_us=-5", "out_time_us=9000000",
        "progress=end"},
       {{25, 1.75}, {50, 1.75}, {0, 1.75}, {99.5F, 1.75}}},
      {"unknown length shows half",
       0.0,
       {30, false},
       {"out_time_us=1", "out_time_us=3000000"},
       {{50, 0}, {50, 0}}},
      {"slow motion doubles the length",
       4.0,
       {60, true},
       {"out_time_us=4000000", "out_time_us=8000000"},
       {{50, 0}, {99.5F, 0}}},
      {"carriage returns",
       4.0,
       {30, false},
       {"speed=2.5x\\r", "out_time_us=3000000\\r"},
       {{75, 2.5}}},
  };
  for (const ProgressCase& c : cases) {
    seen_.clear();
    *state_->lock() = make_batch_state(2, 2);
    EncodeRequest request =
        request_for(print_lines(c.lines) + write_whole(), c.duration_sec, c.plan);
    EXPECT_EQ(error_of(encode_video(request, EncoderKind::kX264, false)), "success") << c.name;
    EXPECT_EQ(seen_, c.seen) << c.name;
    auto state = state_->lock();
    EXPECT_EQ(state->progress[0], 0) << c.name << ": other jobs untouched";
    EXPECT_EQ(state->speeds[0], 0) << c.name << ": other workers untouched";
  }
}

struct OutcomeCase {
  std::string name;
  std::string body;
  bool use_hw;
  std::string result;
  std::optional<ErrorKind> kind;  // none for a success
};

TEST_F(EncodeRunTest, Outcomes) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  const std::string long_line(200, 'x');
  const std::string hw_line = "printf '[h264] Error while decoding stream #0:0\\n' >&2\n";
  const std::string whole = write_whole();
  const std::string disk_full =
      "echo 'Error writing trailer of out.mp4: No space left on device' >&2\n";
  constexpr std::optional<ErrorKind> kSucceeded = std::nullopt;
  constexpr std::optional<ErrorKind> kEncodeFailed = ErrorKind::kFailed;
  constexpr std::optional<ErrorKind> kHardwareFailed = ErrorKind::kHardwareFailed;
  const std::vector<OutcomeCase> cases = {
      {"status 0 with the file", whole, false, "success", kSucceeded},
      // A full disk: ffmpeg ends with status 0 without having written its index.
      {"status 0 with a cut file", write_whole(60), false,
       "erro durante a codificação (arquivo de saída incompleto)", kEncodeFailed},
      {"status 0 with a cut file and the reason", write_whole(60) + disk_full, false,
       "erro durante a codificação (Error writing trailer of out.mp4: No space left on device)",
       kEncodeFailed},
      {"status 0 with a file that is no MP4", "echo video > \"$out\"\n", false,
       "erro durante a codificação (arquivo de saída incompleto)", kEncodeFailed},
      {"status 0 without the file", "exit 0\n", false, "erro durante a codificação", kEncodeFailed},
      // The job makes the file empty before ffmpeg starts: empty is nothing written.
      {"status 0 with an empty file", ": > \"$out\"\n", false, "erro durante a codificação",
       kEncodeFailed},
      {"status 0 without the file, with a message", "echo 'Conversion failed!' >&2\n", false,
       "erro durante a codificação (Conversion failed!)", kEncodeFailed},
      {"several lines, empty ones at the end",
       "printf 'Input broken\\nSecond problem\\n\\n   \\n' >&2\necho video > \"$out\"\nexit 1\n",
       false, "erro durante a codificação (Second problem)", kEncodeFailed},
      {"long last line", "echo '" + long_line + "' >&2\nexit 2\n", false,
       "erro durante a codificação (" + std::string(160, 'x') + ")", kEncodeFailed},
      {"more output than the tail keeps",
       "i=0\nwhile [ $i -lt 400 ]; do echo \"noise line number $i\" >&2; i=$((i+1)); done\n"
       "echo 'the real error' >&2\nexit 1\n",
       false, "erro durante a codificação (the real error)", kEncodeFailed},
      {"killed by a signal", "kill -KILL $$\n", false, "erro durante a codificação", kEncodeFailed},
      {"hardware failure line with status 0", hw_line + whole, true,
       "a decodificação por hardware falhou", kHardwareFailed},
      {"hardware failure line after a failed run", hw_line + "echo 'later' >&2\nexit 1\n", true,
       "a decodificação por hardware falhou", kHardwareFailed},
      {"the same line without hardware decoding", hw_line + whole, false, "success", kSucceeded},
      {"the same line, failed run, without hardware decoding", hw_line + "exit 1\n", false,
       "erro durante a codificação ([h264] Error while decoding stream #0:0)", kEncodeFailed},
  };
  for (const OutcomeCase& c : cases) {
    fs::remove(dir_ / ".vidora1.tmp.mp4");
    EncodeRequest request = request_for(c.body);
    const Expected<void> result = encode_video(request, EncoderKind::kNvenc, c.use_hw);
    EXPECT_EQ(error_of(result), c.result) << c.name;
    EXPECT_EQ(testing::error_kind_of(result), c.kind) << c.name;
  }
}

TEST_F(EncodeRunTest, ProgramThatCannotStart) {
  EncodeRequest request = request_for("");
  request.ffmpeg_path = (dir_ / "no-such-ffmpeg").string();
  EXPECT_EQ(error_of(encode_with_fallback(request, EncoderKind::kX264)),
            "falha ao iniciar FFmpeg (" + SystemError{2}.text() + ")");
}

TEST_F(EncodeRunTest, HardwareFailureStopsARunningFfmpeg) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // The stand-in never ends by itself: only the terminate at the next
  // progress line ends the run. Without hardware decoding it succeeds.
  EncodeRequest request = request_for(
      "echo \"$*\" >> \"$log\"\n"
      "case \"$*\" in *-hwaccel*) ;; *) " +
      write_whole() +
      " exit 0;; esac\n"
      "echo 'Hardware accelerator failed to decode picture' >&2\n"
      "while :; do echo out_time_us=1000; sleep 0.01; done\n");
  EXPECT_EQ(testing::error_kind_of(encode_video(request, EncoderKind::kNvenc, true)),
            ErrorKind::kHardwareFailed);
  fs::remove(log_);
  EXPECT_EQ(error_of(encode_with_fallback(request, EncoderKind::kNvenc)), "success");
  std::vector<std::string> attempts = logged();
  ASSERT_EQ(attempts.size(), 2U);
  EXPECT_NE(attempts[0].find("-hwaccel cuda"), std::string::npos);
  EXPECT_EQ(attempts[1].find("-hwaccel"), std::string::npos);
}

TEST_F(EncodeRunTest, CancelAtTheNextProgressLine) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // The second line is already written when the first one raises the flag;
  // the process itself would sleep for half a minute.
  cancel_at_progress_ = true;
  EncodeRequest request = request_for(
      "echo \"$*\" >> \"$log\"\n"
      "echo out_time_us=1000000\necho out_time_us=2000000\nexec sleep 30\n");
  EXPECT_EQ(testing::error_kind_of(encode_with_fallback(request, EncoderKind::kNvenc)),
            ErrorKind::kCancelled);
  EXPECT_EQ(seen_, (std::vector<Seen>{{25, 0}})) << "the line after the cancel is not applied";
  EXPECT_EQ(logged().size(), 1U) << "no retry after a cancel";
}

TEST_F(EncodeRunTest, CancelDoesNotWaitForTheErrorReader) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // A child of the stand-in keeps both pipes open after the stand-in is
  // killed, so the error reader cannot end yet: the run must return anyway
  // and leave the reader to end when the pipe closes.
  cancel_at_progress_ = true;
  const fs::path pid_file = dir_ / "child.pid";
  EncodeRequest request = request_for("sleep 300 &\necho $! > '" + pid_file.string() +
                                      "'\necho out_time_us=1000000\necho out_time_us=2000000\n"
                                      "wait\n");
  EXPECT_EQ(testing::error_kind_of(encode_video(request, EncoderKind::kX264, false)),
            ErrorKind::kCancelled);
  const int child = std::stoi(testing::read_file(pid_file));
  ASSERT_GT(child, 0);
#ifndef _WIN32  // the stand-ins, and so this test, run on POSIX only
  ::kill(child, SIGKILL);
#endif
}

TEST_F(EncodeRunTest, CancelSeenAfterTheExit) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  cancel_->raise();
  EncodeRequest request = request_for(write_whole());
  EXPECT_EQ(testing::error_kind_of(encode_with_fallback(request, EncoderKind::kNvenc)),
            ErrorKind::kCancelled);
}

TEST_F(EncodeRunTest, CancelEndsAnFfmpegWhoseSourceNeverDelivers) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // The source is a named pipe that nobody writes: the real ffmpeg waits on
  // it for ever and never prints a progress line, so only a cancel that
  // does not wait for one can end the run.
  testing::Gate source(dir_ / "source.mp4");
  testing::SignalPipe started(dir_ / "started");
  EncodeRequest request =
      request_for("echo \"$*\" >> \"$log\"\necho started > '" + started.path().string() +
                  "'\nexec '" + locate_media_tools().ffmpeg + "' \"$@\"\n");
  request.video.path = source.path().string();

  std::optional<Expected<void>> result;
  std::jthread encoding([&] { result = encode_with_fallback(request, EncoderKind::kNvenc); });
  EXPECT_TRUE(started.await_line(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  cancel_->raise();
  encoding.join();
  ASSERT_TRUE(result);
  EXPECT_EQ(testing::error_kind_of(*result), ErrorKind::kCancelled);
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(logged().size(), 1U) << "no retry after a cancel";
}

struct LadderCase {
  EncoderKind kind;
  std::vector<std::string> encoders;  // per attempt: "-hwaccel" value or "", then codec
};

TEST_F(EncodeRunTest, FallbackLadder) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  // Every attempt logs its hardware decoder, its encoder and whether the
  // previous attempt's file was still there, then leaves a file and fails.
  const std::string body =
      "hw=''\nenc=''\nprev=''\n"
      "for a; do [ \"$prev\" = -hwaccel ] && hw=$a; [ \"$prev\" = -c:v ] && enc=$a; prev=$a; "
      "done\n"
      "if [ -e \"$out\" ]; then left=stale; else left=clean; fi\n"
      "echo \"$hw $enc $left\" >> \"$log\"\n"
      "echo video > \"$out\"\necho boom >&2\nexit 1\n";
  const std::vector<LadderCase> cases = {
      {EncoderKind::kNvenc, {"cuda h264_nvenc clean", " h264_nvenc clean", " libx264 clean"}},
      {EncoderKind::kAmf, {"d3d11va h264_amf clean", " h264_amf clean", " libx264 clean"}},
      {EncoderKind::kQuickSync, {"qsv h264_qsv clean", " h264_qsv clean", " libx264 clean"}},
      {EncoderKind::kVideoToolbox,
       {"videotoolbox h264_videotoolbox clean", " h264_videotoolbox clean", " libx264 clean"}},
      {EncoderKind::kX264, {" libx264 clean"}},
  };
  for (const LadderCase& c : cases) {
    fs::remove(log_);
    fs::remove(dir_ / ".vidora1.tmp.mp4");
    EncodeRequest request = request_for(body);
    EXPECT_EQ(error_of(encode_with_fallback(request, c.kind)), "erro durante a codificação (boom)");
    EXPECT_EQ(logged(), c.encoders) << encoder_label(c.kind);
  }
}

// The real ffmpeg, wrapped in a script that logs each attempt.
class RealEncodeTest : public EncodeRunTest {
 protected:
  // The real ffmpeg runs behind a stand-in that logs each attempt.
  void SetUp() override {
    VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
    VIDORA_SKIP_WITHOUT_STAND_INS();
  }

  EncodeRequest real_request(SlowPlan plan) {
    fs::path clip =
        testing::test_clip("export_encode_160x120_30fps.mp4",
                           {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30:duration=1", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p"});
    EncodeRequest request = request_for(
        "echo \"$*\" >> \"$log\"\nexec '" + locate_media_tools().ffmpeg + "' \"$@\"\n", 1.0, plan);
    request.video.path = clip.string();
    request.temp_path = dir_ / ".vidora1.tmp.mp4";
    return request;
  }

  nlohmann::json probe(const fs::path& file) {
    auto run =
        run_and_capture(locate_media_tools().ffprobe,
                        std::vector<std::string>{"-v", "error", "-print_format", "json",
                                                 "-show_streams", "-show_format", file.string()});
    EXPECT_TRUE(run && run->exit_code == 0);
    return run ? nlohmann::json::parse(run->output) : nlohmann::json();
  }
};

TEST_F(RealEncodeTest, HardwareKindFallsBackToSoftwareWithoutAGpu) {
  EncodeRequest request = real_request({30, false});
  ASSERT_EQ(error_of(encode_with_fallback(request, EncoderKind::kNvenc)), "success");
  std::vector<std::string> attempts = logged();
  if (attempts.size() == 1) GTEST_SKIP() << "this machine has a working NVIDIA encoder";
  ASSERT_EQ(attempts.size(), 3U);
  EXPECT_NE(attempts[0].find("-hwaccel cuda"), std::string::npos);
  EXPECT_NE(attempts[1].find("h264_nvenc"), std::string::npos);
  EXPECT_EQ(attempts[1].find("-hwaccel"), std::string::npos);
  EXPECT_NE(attempts[2].find("libx264"), std::string::npos);

  nlohmann::json info = probe(request.temp_path);
  ASSERT_EQ(info["streams"].size(), 1U) << "video only";
  EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(info["streams"][0]["width"], 160);
  EXPECT_FALSE(seen_.empty()) << "progress was reported";
}

TEST_F(RealEncodeTest, SlowMotionRunCarriesTheMark) {
  EncodeRequest request = real_request({60, true});
  ASSERT_EQ(error_of(encode_with_fallback(request, EncoderKind::kX264)), "success");
  EXPECT_EQ(logged().size(), 1U);
  nlohmann::json info = probe(request.temp_path);
  EXPECT_EQ(info["format"]["tags"].value("comment", ""), kSlowMotionMark);
  // A one-second source slowed down is expected to last two: the copy that
  // is not slowed by this filter chain ends near half of that.
  ASSERT_FALSE(seen_.empty());
  EXPECT_GT(seen_.back().percent, 0);
  EXPECT_LE(seen_.back().percent, 50.5F);
}

}  // namespace
}  // namespace vidora
