#include "filters/picture_scale.h"

namespace vidora {

PictureScale picture_scale_for(const VideoItem& video) {
  const std::uint32_t coded_width = video.coded_width.value_or(video.width);
  const std::uint32_t coded_height = video.coded_height.value_or(video.height);
  if (coded_width == video.out_width && coded_height == video.out_height) return {};
  // The output size, not a rule ffmpeg applies on its own: only then is the
  // file the size the page showed, with both sides even.
  return {
      .kind = PictureScale::Kind::kExactSize, .width = video.out_width, .height = video.out_height};
}

}  // namespace vidora
