#include "export/encoder.h"

#include <array>
#include <cstddef>
#include <utility>

#include "platform/process.h"

namespace vidora {
namespace {

struct EncoderInfo {
  std::string_view codec;
  std::string_view hwaccel;  // empty: no hardware decoding
  std::string_view label;
};

// Indexed by EncoderKind.
constexpr std::array<EncoderInfo, 5> kEncoders = {{
    {"h264_videotoolbox", "videotoolbox", "GPU Apple (VideoToolbox)"},
    {"h264_nvenc", "cuda", "GPU NVIDIA (NVENC)"},
    {"h264_amf", "d3d11va", "GPU AMD (AMF)"},
    {"h264_qsv", "qsv", "GPU Intel (QuickSync)"},
    {"libx264", "", "CPU otimizada (x264)"},
}};

const EncoderInfo& info(EncoderKind kind) {
  auto index = static_cast<std::size_t>(kind);
  return kEncoders[index < kEncoders.size() ? index : kEncoders.size() - 1];
}

// Indexed by FileSizeMode.
constexpr std::array<std::string_view, 3> kQuality = {"27", "22", "18"};
constexpr std::array<std::string_view, 3> kVideoToolboxQuality = {"52", "64", "76"};

struct RatePair {
  std::string_view maxrate;
  std::string_view bufsize;
};
// Indexed by FileSizeMode; first for at most 30 fps, second above.
constexpr std::array<std::pair<RatePair, RatePair>, 3> kRates = {{
    {{"4.5M", "9M"}, {"7M", "14M"}},
    {{"8M", "16M"}, {"12M", "24M"}},
    {{"16M", "32M"}, {"24M", "48M"}},
}};

std::size_t mode_index(FileSizeMode mode) {
  auto index = static_cast<std::size_t>(mode);
  return index < kQuality.size() ? index : static_cast<std::size_t>(FileSizeMode::kMedium);
}

// The families tried by the probe, in order. VideoToolbox belongs to ffmpeg
// builds of another desktop system and is never probed here.
constexpr std::array<EncoderKind, 3> kProbed = {EncoderKind::kNvenc, EncoderKind::kAmf,
                                                EncoderKind::kQuickSync};

// Passes when ffmpeg starts and ends by itself with status 0; what it
// writes is not looked at. A hung driver stalls a test for good, so one that
// reaches the time limit, or is stopped, fails.
bool probe_passes(const MediaTools& tools, EncoderKind kind, std::stop_token stop) {
  auto run = run_and_capture(tools.ffmpeg, probe_arguments(kind), tools.encoder_test_time_limit,
                             std::move(stop));
  return run && !run->cut_short && run->exit_code == 0;
}

}  // namespace

std::vector<std::string> encoder_args(EncoderKind kind, FileSizeMode size_mode,
                                      std::uint32_t output_fps) {
  const std::size_t mode = mode_index(size_mode);
  const std::string codec(info(kind).codec);
  const std::string quality(kQuality[mode]);
  const RatePair& rate = output_fps <= 30 ? kRates[mode].first : kRates[mode].second;
  const std::string maxrate(rate.maxrate);
  const std::string bufsize(rate.bufsize);
  switch (kind) {
    case EncoderKind::kVideoToolbox:
      return {"-c:v",
              codec,
              "-q:v",
              std::string(kVideoToolboxQuality[mode]),
              "-profile:v",
              "high",
              "-realtime",
              "0",
              "-power_efficient",
              "0",
              "-spatial_aq",
              "1",
              "-allow_sw",
              "0"};
    case EncoderKind::kNvenc:
      return {"-c:v", codec, "-preset", "p4",       "-tune", "hq",       "-rc",
              "vbr",  "-cq", quality,   "-maxrate", maxrate, "-bufsize", bufsize};
    case EncoderKind::kAmf:
      return {"-c:v", codec,   "-quality", "balanced", "-rc",
              "cqp",  "-qp_i", quality,    "-qp_p",    quality};
    case EncoderKind::kQuickSync:
      return {"-c:v",  codec,      "-preset", "fast",     "-global_quality",
              quality, "-maxrate", maxrate,   "-bufsize", bufsize};
    case EncoderKind::kX264:
      break;
  }
  return {"-c:v",     std::string(info(EncoderKind::kX264).codec),
          "-preset",  "fast",
          "-crf",     quality,
          "-maxrate", maxrate,
          "-bufsize", bufsize};
}

std::vector<std::string> hwaccel_args(EncoderKind kind) {
  const EncoderInfo& encoder = info(kind);
  if (encoder.hwaccel.empty()) return {};
  return {"-hwaccel", std::string(encoder.hwaccel)};
}

std::string_view encoder_label(EncoderKind kind) { return info(kind).label; }

std::vector<std::string> probe_arguments(EncoderKind kind) {
  std::vector<std::string> args = {"-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "color=c=black:s=256x256:r=30:d=0.1",
                                   "-frames:v",
                                   "2"};
  for (std::string& arg : encoder_args(kind, FileSizeMode::kMedium, 30)) {
    args.push_back(std::move(arg));
  }
  args.insert(args.end(), {"-f", "null", "-"});
  return args;
}

EncoderKind probe_hardware_encoder(const MediaTools& tools, std::stop_token stop) {
  for (EncoderKind kind : kProbed) {
    // A stopped batch encodes nothing: no further test is worth its wait.
    if (stop.stop_requested()) break;
    if (probe_passes(tools, kind, stop)) return kind;
  }
  return EncoderKind::kX264;
}

}  // namespace vidora
