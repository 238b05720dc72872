// What the stand-in ffmpeg programs write as their output: the smallest
// whole MP4 with a picture (a type box, an index holding its header and one
// video track of one sample, and frames), with a text in the frames by which
// a test knows the file.
#pragma once

#include <string>

#include "mp4_boxes_for_testing.h"

namespace vidora::testing {

[[nodiscard]] inline std::string stand_in_video() {
  return box("ftyp", "isom") +
         box("moov", box("mvhd", std::string(100, '\0')) + track_box("vide", 1)) +
         box("mdat", "stand-in video");
}

}  // namespace vidora::testing
