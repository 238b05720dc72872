// Whether a file that ffmpeg wrote is a whole MP4.
//
// ffmpeg can end with status 0 although it could not finish its file: on a
// destination that fills up, the trailer (the index, "moov") fails to be
// written and the file keeps its frames without the index that players need.
// A finished export must therefore show that its top-level boxes account
// for the file's whole length and that one of them is the index, before it
// gets its final name. Only box headers are read, a few per file.
//
// Threads: any thread; the file is only read.
#pragma once

#include <expected>
#include <filesystem>

namespace vidora {

/// What makes a file not a whole MP4.
enum class Mp4Flaw {
  kInvalid,
  /// Missing, or not readable.
  kUnreadable,
  /// Nothing written at all.
  kEmpty,
  /// A box, or a box header, runs past the end of the file.
  kCutBox,
  /// A box claims to be shorter than its own header.
  kBadBoxSize,
  /// Every box is whole, but none is the index.
  kNoIndex,
};

/// Walks the top-level boxes of `path` (32-bit sizes, 64-bit ones, and a
/// last box of size 0 that reaches to the end of the file).
[[nodiscard]] std::expected<void, Mp4Flaw> check_whole_mp4(const std::filesystem::path& path);

}  // namespace vidora
