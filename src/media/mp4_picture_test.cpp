/*
 * Tests mp4_has_picture on box sequences built by hand with the mp4_boxes_for_testing helpers, and
 * on clips that the real ffmpeg writes.
 */
#include "media/mp4_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp4_boxes_for_testing.h"
#include "test_support.h"

namespace vidora {
namespace {

using testing::big_endian;
using testing::box;
using testing::large_box;
using testing::track_box;

// Only the ftyp header is read, to step past it; its body only has to fill the box.
const std::string kFtyp = box("ftyp", std::string("isom") + big_endian(512, 4) + "isomiso2");
// A child of moov that is not a trak, which the track loop has to step over.
const std::string kMvhd = box("mvhd", std::string(100, '\0'));
// When mdat comes before the index, its size must be followed to find moov.
const std::string kMdat = box("mdat", std::string(300, 'f'));

std::string index_of(const std::string& tracks) { return box("moov", kMvhd + tracks); }

struct PictureCase {
  std::string name;
  std::string bytes;
  bool picture;
};

TEST(Mp4Picture, AVideoTrackWithSamplesIsAPicture) {
  const std::string video = track_box("vide", 3);
  const std::string sound = track_box("soun", 40);
  // "index reaching to the end" writes the moov size as 0. "index cut short" keeps 60 bytes of a
  // moov whose header claims more, which gives kCut and so false. In the last case, mdia claims
  // 999 bytes inside a smaller trak, so child finds no mdia.
  const std::vector<PictureCase> cases = {
      {"video and sound", kFtyp + index_of(video + sound) + kMdat, true},
      {"sound before video", kFtyp + index_of(sound + video) + kMdat, true},
      {"index after the frames", kFtyp + kMdat + index_of(video), true},
      {"compact sample sizes", kFtyp + index_of(track_box("vide", 1, "stz2")) + kMdat, true},
      {"64-bit index", kFtyp + large_box("moov", kMvhd + video) + kMdat, true},
      {"64-bit frames before the index", kFtyp + large_box("mdat", "frames") + index_of(video),
       true},
      {"index reaching to the end", kFtyp + kMdat + box("moov", kMvhd + video, 0), true},
      {"sound alone", kFtyp + index_of(sound) + kMdat, false},
      {"a video track without samples", kFtyp + index_of(track_box("vide", 0) + sound) + kMdat,
       false},
      {"no tracks", kFtyp + index_of("") + kMdat, false},
      {"no index", kFtyp + kMdat, false},
      {"not an MP4", "copy", false},
      {"empty", "", false},
      {"index cut short", (kFtyp + index_of(video)).substr(0, kFtyp.size() + 60), false},
      {"a box longer than the file before the index",
       kFtyp + box("mdat", "x", 4096) + index_of(video), false},
      {"a video track whose boxes do not fit",
       kFtyp + box("moov", kMvhd + box("trak", box("mdia", "", 999))) + kMdat, false},
  };
  testing::TempDir dir;
  for (const PictureCase& c : cases) {
    testing::write_file(dir / "file.mp4", c.bytes);
    auto picture = mp4_has_picture(dir / "file.mp4");
    // Every case must give a value; only a file that cannot be read at all gives an error.
    ASSERT_TRUE(picture) << c.name;
    EXPECT_EQ(*picture, c.picture) << c.name;
  }
  auto missing = mp4_has_picture(dir / "missing.mp4");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, 2);  // ENOENT, and ERROR_FILE_NOT_FOUND on Windows
}

// What the real ffmpeg writes, with the index first as the copies have it
// and last as it writes by default.
TEST(Mp4Picture, FilesOfTheRealFfmpeg) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  const std::vector<std::string> picture = {"-f", "lavfi", "-i",
                                            "testsrc2=size=64x48:rate=30:duration=0.2"};
  const std::vector<std::string> sound = {"-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=48000:duration=0.2"};
  const std::vector<std::string> h264 = {"-c:v",      "libx264",  "-preset",
                                         "ultrafast", "-pix_fmt", "yuv420p"};
  const std::vector<std::string> aac = {"-c:a", "aac"};
  // faststart writes the index before the frames; without it the index comes after them.
  const std::vector<std::string> front = {"-movflags", "+faststart"};
  auto args = [](std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> with_picture = {
      {"mp4_picture_video_first.mp4", args({picture, h264, front})},
      {"mp4_picture_video_last.mp4", args({picture, h264})},
      {"mp4_picture_sound_then_video.mp4",
       args({picture, sound, {"-map", "1:a", "-map", "0:v"}, h264, aac, front})},
  };
  for (const auto& [name, ffmpeg_args] : with_picture) {
    // Comparing the expected with true fails when it holds an error.
    EXPECT_EQ(mp4_has_picture(testing::test_clip(name, ffmpeg_args)), true) << name;
  }
  // A file with only sound has no "vide" track, so the result is false, not an error.
  EXPECT_EQ(
      mp4_has_picture(testing::test_clip("mp4_picture_sound_only.mp4", args({sound, aac, front}))),
      false);
}

}  // namespace
}  // namespace vidora
