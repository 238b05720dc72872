// Whether an MP4 that ffmpeg wrote holds a picture.
//
// ffmpeg ends with status 0 when it had nothing to put in a stream it was
// asked to encode: a source that holds only sound gives a file with its sound
// and no video track. A preview copy is only of use with a picture, so the
// copy's file is looked at before it gets its final name: its index ("moov")
// must list a video track ("vide" handler) with at least one sample. Only the
// top-level box headers and the index are read; the copies are written with
// their index at the front, so that is the first few kilobytes.
//
// Threads: any thread; the file is only read.
#pragma once

#include <expected>
#include <filesystem>

#include "platform/system_error.h"

namespace vidora {

/// True when the MP4 `path` has a video track with at least one sample;
/// false when it has none, or is no MP4 this can read (no index, boxes that
/// do not fit). An error only when the file cannot be read at all.
[[nodiscard]] std::expected<bool, SystemError> mp4_has_picture(const std::filesystem::path& path);

}  // namespace vidora
