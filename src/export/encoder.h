// The encoder families of an export, their ffmpeg arguments, and the probe
// that picks one for a batch.
//
// `encoder_args`, `hwaccel_args` and `encoder_label` are pure and
// thread-safe. The probe starts short ffmpeg runs and blocks until they end,
// are ended at their time limit, or are stopped; it may be called from any
// thread.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_request.h"
#include "tools/media_tools.h"

namespace vidora {

/// The encoder family of a batch. The numbers are the families' positions,
/// which index the per-family tables (labels, pool caps); X264 is the
/// software encoder and the last resort of every fallback.
enum class EncoderKind : std::uint8_t {
  kVideoToolbox = 0,
  kNvenc = 1,
  kAmf = 2,
  kQuickSync = 3,
  kX264 = 4,
};

/// The ffmpeg arguments that select and tune the family's H.264 encoder for
/// a file-size choice and an output frame rate (frames per second).
[[nodiscard]] std::vector<std::string> encoder_args(EncoderKind kind, FileSizeMode size_mode,
                                                    std::uint32_t output_fps);

/// "-hwaccel" and the family's hardware decoder; empty for X264.
[[nodiscard]] std::vector<std::string> hwaccel_args(EncoderKind kind);

/// The label shown to the user, such as "CPU otimizada (x264)".
[[nodiscard]] std::string_view encoder_label(EncoderKind kind);

/// The arguments of one probe run for `kind`: two frames of a small black
/// source encoded into ffmpeg's null output with medium settings at 30 fps.
[[nodiscard]] std::vector<std::string> probe_arguments(EncoderKind kind);

/// The first of Nvenc, Amf and QuickSync whose test encode with the tools'
/// ffmpeg starts and ends with status 0; X264 when none does (also when
/// ffmpeg cannot be started). A test still running at the tools'
/// `encoder_test_time_limit` is ended and counts as failing. A stop ends
/// the running test at once and tries no further family, so a cancelled
/// batch never waits on a stalled driver. Never fails.
[[nodiscard]] EncoderKind probe_hardware_encoder(const MediaTools& tools,
                                                 std::stop_token stop = {});

}  // namespace vidora
