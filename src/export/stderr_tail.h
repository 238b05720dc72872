// The reader of ffmpeg's error output during an encode.
//
// ffmpeg runs with "-loglevel error", so its error pipe carries only error
// messages. The reader keeps the last few kilobytes of them (only the last
// non-empty line is ever shown) and, when asked to watch, raises a flag at
// the first line that tells of a hardware decoding failure.
//
// Threads: `stderr_tail_reader` runs on a thread of its own for the length of
// one ffmpeg run; `hw_failed` is the only thing it shares and is written with
// an atomic store. The other functions are pure.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace vidora {

/// Lower-case texts that mark a hardware decoding failure in a line.
inline constexpr std::array<std::string_view, 14> kHwDecodeFailurePatterns = {
    "hardware accelerator failed",
    "error submitting packet to decoder",
    "decode error rate",
    "no frame decoded",
    "decoding error",
    "error while decoding",
    "failed to decode",
    "no decoder surfaces left",
    "failed setup for format",
    "hwaccel initialisation returned error",
    "hwaccel initialization returned error",
    "error creating a cuda",
    "cuda_error",
    "device creation failed",
};

/// The tail is cut back to `kTailKeepBytes` once it passes `kTailLimitBytes`.
inline constexpr std::size_t kTailLimitBytes = 6000;
inline constexpr std::size_t kTailKeepBytes = 3000;

/// True when `line`, with A-Z turned to lower case, contains one of the
/// patterns.
[[nodiscard]] bool is_hw_decode_failure(std::string_view line);

/// Appends `line` to `tail`; when the tail then exceeds the limit it keeps
/// only its end, from the first UTF-8 character boundary at or after
/// (length - kTailKeepBytes). `tail` must be valid UTF-8.
void append_to_tail(std::string& tail, std::string_view line);

/// Reads `error` line by line until it ends or fails and returns the tail
/// (each line made valid UTF-8, line ends kept). When `watch` is true, sets
/// `hw_failed` at a hardware-failure line; it never clears it.
[[nodiscard]] std::string stderr_tail_reader(PipeReader error, std::atomic<bool>& hw_failed,
                                             bool watch);

/// The tail's last non-empty line (lines split at line feeds, a carriage
/// return before one dropped, each trimmed), cut to its first 160
/// characters; empty when there is none.
[[nodiscard]] std::string last_error_line(std::string_view tail);

}  // namespace vidora
