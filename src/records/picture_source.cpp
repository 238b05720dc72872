#include "records/picture_source.h"

namespace vidora {

std::vector<std::string> picture_map_args(const VideoItem& video) {
  if (!video.video_stream) return {};
  // "V" names the video streams that are not covers, of which the probe
  // found none.
  if (*video.video_stream < 0) return {"-map", "0:V"};
  return {"-map", "0:" + std::to_string(*video.video_stream)};
}

}  // namespace vidora
