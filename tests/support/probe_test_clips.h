// Tiny clips for the probe and scan tests, made once per build tree by the
// real ffmpeg (a few frames each, so the whole set takes a second or two).
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace vidora::probe_clips {

inline std::vector<std::string> test_source(const std::string& size, int rate, double seconds) {
  return {"-f", "lavfi", "-i",
          "testsrc2=size=" + size + ":rate=" + std::to_string(rate) +
              ":duration=" + std::to_string(seconds)};
}

inline std::vector<std::string> joined(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kX264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
const std::vector<std::string> kX265 = {"-c:v",     "libx265", "-x265-params", "log-level=error",
                                        "-pix_fmt", "yuv420p"};

/// 64 x 48, 30 fps, 6 frames of H.264 in MP4.
inline std::filesystem::path h264() {
  return testing::test_clip("probe_h264_64x48.mp4", joined(test_source("64x48", 30, 0.2), kX264));
}

/// 64 x 64, 25 fps, 5 frames of HEVC in MP4.
inline std::filesystem::path hevc() {
  return testing::test_clip("probe_hevc_64x64.mp4", joined(test_source("64x64", 25, 0.2), kX265));
}

/// The H.264 clip remuxed with a display matrix of 90 degrees.
inline std::filesystem::path rotated() {
  return testing::test_clip("probe_rotated_64x48.mp4",
                            {"-i", h264().string(), "-c", "copy", "-metadata:s:v", "rotate=90"});
}

/// HEVC in 10 bits tagged with the PQ transfer function.
inline std::filesystem::path hdr() {
  return testing::test_clip(
      "probe_hdr_64x64.mp4",
      joined(test_source("64x64", 25, 0.2),
             {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le",
              "-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"}));
}

/// 120 fps, 6 frames.
inline std::filesystem::path fast() {
  return testing::test_clip("probe_h264_120fps.mp4",
                            joined(test_source("64x48", 120, 0.05), kX264));
}

/// H.264 with an AAC audio track.
inline std::filesystem::path with_audio() {
  return testing::test_clip("probe_h264_audio.mp4",
                            joined(joined(test_source("64x48", 30, 0.2),
                                          {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.2"}),
                                   joined(kX264, {"-c:a", "aac", "-shortest"})));
}

/// A 120 fps clip carrying the slow-motion mark as its container comment.
inline std::filesystem::path marked() {
  return testing::test_clip("probe_marked_120fps.mp4",
                            joined(joined(test_source("64x48", 120, 0.05), kX264),
                                   {"-metadata", "comment=Vidora slow-motion 50%"}));
}

/// Matroska whose video stream's title carries the mark in upper case.
inline std::filesystem::path marked_video_title() {
  return testing::test_clip(
      "probe_marked_title.mkv",
      joined(joined(test_source("64x48", 30, 0.2), kX264),
             {"-metadata:s:v:0", "title=EXPORT VIDORA SLOW-MOTION 50% FINAL"}));
}

/// Matroska whose audio stream's title carries the mark (which does not count).
inline std::filesystem::path marked_audio_title() {
  return testing::test_clip(
      "probe_marked_audio_title.mkv",
      joined(joined(joined(test_source("64x48", 30, 0.2),
                           {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.2"}),
                    joined(kX264, {"-c:a", "aac", "-shortest"})),
             {"-metadata:s:a:0", "title=Vidora slow-motion 50%"}));
}

/// `size` decoded, pixels of the aspect `sample_aspect` ("N/M"), 3 frames.
inline std::filesystem::path non_square(const std::string& size, const std::string& sample_aspect) {
  std::string name = "probe_" + size + "_sar" + sample_aspect + ".mp4";
  std::replace(name.begin(), name.end(), '/', '-');
  return testing::test_clip(
      name, joined(test_source(size, 25, 0.12), joined({"-vf", "setsar=" + sample_aspect}, kX264)));
}

/// HDV: 1440 x 1080 shown at 16:9.
inline std::filesystem::path hdv() { return non_square("1440x1080", "4/3"); }

/// DV widescreen: 720 x 480 shown at 16:9.
inline std::filesystem::path dv() { return non_square("720x480", "32/27"); }

/// The DV clip remuxed with a display matrix of 90 degrees.
inline std::filesystem::path dv_rotated() {
  return testing::test_clip("probe_dv_rotated.mp4",
                            {"-i", dv().string(), "-c", "copy", "-metadata:s:v", "rotate=90"});
}

/// DV as a camcorder records it, two frames in AVI: `size` and `rate` of
/// its standard, pixels of `sample_aspect`, in the chroma layout
/// `pixel_format` that the standard's DV profile needs. The encoder marks
/// every frame of 480, 576 and 1080 lines as two fields, bottom first.
inline std::filesystem::path dv_camcorder(const std::string& size, const std::string& rate,
                                          const std::string& sample_aspect,
                                          const std::string& pixel_format) {
  std::string name = "probe_dv_" + size + "_" + rate + ".avi";
  std::replace(name.begin(), name.end(), '/', '-');
  return testing::test_clip(
      name, {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + rate, "-frames:v", "2",
             "-vf", "setsar=" + sample_aspect, "-pix_fmt", pixel_format, "-c:v", "dvvideo"});
}

/// PAL DV at 16:9: 720 x 576, 25 fps.
inline std::filesystem::path dv_pal() { return dv_camcorder("720x576", "25", "64/45", "yuv420p"); }

/// The PAL DV clip copied into QuickTime, as capture programs write it.
inline std::filesystem::path dv_pal_mov() {
  return testing::test_clip("probe_dv_pal.mov", {"-i", dv_pal().string(), "-c", "copy"});
}

/// NTSC DV at 4:3: 720 x 480, 29.97 fps.
inline std::filesystem::path dv_ntsc() {
  return dv_camcorder("720x480", "30000/1001", "8/9", "yuv411p");
}

/// DVCPRO HD: 1440 x 1080 at 25 fps (interlaced), 960 x 720 at 59.94 fps
/// (progressive).
inline std::filesystem::path dvcpro_hd_1080() {
  return dv_camcorder("1440x1080", "25", "4/3", "yuv422p");
}
inline std::filesystem::path dvcpro_hd_720() {
  return dv_camcorder("960x720", "60000/1001", "4/3", "yuv422p");
}

/// Progressive AVIs of codecs whose field order ffprobe leaves unknown too.
inline std::filesystem::path avi_of(const std::string& codec) {
  return testing::test_clip("probe_" + codec + ".avi",
                            joined(test_source("64x48", 30, 0.1), {"-c:v", codec}));
}

}  // namespace vidora::probe_clips
