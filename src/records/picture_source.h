// Where ffmpeg finds the picture a record describes, and how its frames hold
// it: what the export and the preview copy add to their command lines so
// that they encode exactly that picture.
//
// Pure and thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/video_item.h"

namespace vidora {

/// The filter that turns each interlaced frame into one progressive frame:
/// motion-adaptive, so moving edges are not combed, and one frame out per
/// frame in, so the frame rate stays the one the record gives.
inline constexpr std::string_view kDeinterlaceFilter = "bwdif=mode=send_frame";

/// The "-map" of the record's picture where ffmpeg's own choice could take
/// another one (a cover, a second video stream): "-map" and "0:N", or, for a
/// file whose pictures are all covers, "-map" and "0:V", which matches
/// nothing and so fails like a file without video. Nothing for a file's one
/// video stream, whose command line stays as it always was.
[[nodiscard]] std::vector<std::string> picture_map_args(const VideoItem& video);

}  // namespace vidora
