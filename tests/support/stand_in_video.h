// What the stand-in ffmpeg programs write as their output: the smallest
// whole MP4 (a type box, an index holding its header, and frames), with a
// text in the frames by which a test knows the file.
#pragma once

#include <string>
#include <string_view>

namespace vidora::testing {

[[nodiscard]] inline std::string stand_in_video() {
  auto box = [](std::string_view type, const std::string& payload) {
    const std::size_t size = 8 + payload.size();
    std::string bytes = {'\0', '\0', static_cast<char>((size >> 8) & 0xFF),
                         static_cast<char>(size & 0xFF)};
    return bytes + std::string(type) + payload;
  };
  return box("ftyp", "isom") + box("moov", box("mvhd", std::string(100, '\0'))) +
         box("mdat", "stand-in video");
}

}  // namespace vidora::testing
