/*
 * Tests check_whole_mp4 on byte strings built from small boxes and on clips that the real ffmpeg
 * writes. Each case is written to the same temporary file in turn and compared with its expected
 * flaw, or with none for a whole file. A missing path and a folder must both be unreadable.
 */
#include "export/whole_mp4.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mp4_boxes_for_testing.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::big_endian;
using testing::box;
using testing::large_box;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A brand box, an index holding one 100-byte "mvhd" child so that it has content, and 300 bytes of
// frames.
const std::string kFtyp = box("ftyp", std::string("isom") + big_endian(512, 4) + "isomiso2");
const std::string kMoov = box("moov", box("mvhd", std::string(100, '\0')));
const std::string kMdat = box("mdat", std::string(300, 'f'));

// A whole file becomes nullopt, so it compares directly with a case's absent flaw.
std::optional<Mp4Flaw> flaw_of(const fs::path& path) {
  auto checked = check_whole_mp4(path);
  return checked ? std::nullopt : std::optional(checked.error());
}

struct Mp4Case {
  std::string name;
  std::string bytes;
  std::optional<Mp4Flaw> flaw;  // none for a whole file
};

TEST(WholeMp4, BoxesMustFillTheFileAndHoldTheIndex) {
  constexpr std::optional<Mp4Flaw> kWhole = std::nullopt;
  // kFtyp is 24 bytes (8 of header, 16 of body) and kMoov is 116, so the frames' header starts at
  // 140 and the 200-byte cut ends 60 bytes into the frames. "cut inside a box header" keeps only 5
  // of the frames header's 8 bytes.
  const std::vector<Mp4Case> cases = {
      {"index first", kFtyp + kMoov + kMdat, kWhole},
      {"index last", kFtyp + kMdat + kMoov, kWhole},
      {"zero length", "", Mp4Flaw::kEmpty},
      {"cut in the middle of the frames", (kFtyp + kMoov + kMdat).substr(0, 200), Mp4Flaw::kCutBox},
      {"cut before the index", kFtyp + kMdat, Mp4Flaw::kNoIndex},
      {"cut inside the index", (kFtyp + kMdat + kMoov).substr(0, kFtyp.size() + kMdat.size() + 20),
       Mp4Flaw::kCutBox},
      {"cut inside a box header", kFtyp + kMoov + kMdat.substr(0, 5), Mp4Flaw::kCutBox},
      {"a box length beyond the end", kFtyp + kMoov + box("mdat", "frames", 4096),
       Mp4Flaw::kCutBox},
      {"a box shorter than its header", kFtyp + box("free", "", 4) + kMoov, Mp4Flaw::kBadBoxSize},
      {"an empty index", kFtyp + box("moov", "") + kMdat, Mp4Flaw::kNoIndex},
      {"64-bit sizes", kFtyp + kMoov + large_box("mdat", std::string(300, 'f')), kWhole},
      {"64-bit index", kFtyp + large_box("moov", box("mvhd", "x")), kWhole},
      {"64-bit size beyond the end", kFtyp + kMoov + large_box("mdat", "frames", 1ULL << 40),
       Mp4Flaw::kCutBox},
      {"64-bit size cut in its header", kFtyp + kMoov + large_box("mdat", "").substr(0, 12),
       Mp4Flaw::kCutBox},
      {"64-bit size shorter than its header", kFtyp + kMoov + large_box("mdat", "", 12),
       Mp4Flaw::kBadBoxSize},
      {"last box reaching to the end", kFtyp + kMoov + box("mdat", "frames to the end", 0), kWhole},
      {"only a box reaching to the end", box("mdat", "frames", 0), Mp4Flaw::kNoIndex},
  };
  TempDir dir;
  for (const Mp4Case& c : cases) {
    // Every case overwrites the one file, so the cases run in order in a single temporary folder.
    write_file(dir / "file.mp4", c.bytes);
    EXPECT_EQ(flaw_of(dir / "file.mp4"), c.flaw) << c.name;
  }
  EXPECT_EQ(flaw_of(dir / "missing.mp4"), Mp4Flaw::kUnreadable);
  EXPECT_EQ(flaw_of(dir.path()), Mp4Flaw::kUnreadable) << "a folder";
}

TEST(WholeMp4, FilesOfTheRealFfmpegWholeAndCut) {
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  const std::vector<std::string> source = {
      "-f",   "lavfi",   "-i",       "testsrc2=size=96x64:rate=30:duration=1",
      "-c:v", "libx264", "-pix_fmt", "yuv420p"};
  std::vector<std::string> front = source;
  // "+faststart" makes ffmpeg move the index in front of the frames; without it the index is
  // written last, as the trailer.
  front.insert(front.end(), {"-movflags", "+faststart"});
  const std::string index_first = read_file(testing::test_clip("whole_mp4_index_first.mp4", front));
  const std::string index_last = read_file(testing::test_clip("whole_mp4_index_last.mp4", source));
  // The index's header starts 4 bytes before its last "moov" type code, where its size field sits.
  // The assertion checks that it lies past the file's middle.
  const std::size_t index_at = index_last.rfind("moov") - 4;
  ASSERT_GT(index_at, index_last.size() / 2) << "the index comes after the frames";

  const std::vector<Mp4Case> cases = {
      {"index first", index_first, std::nullopt},
      {"index last", index_last, std::nullopt},
      {"index first, cut in the frames", index_first.substr(0, index_first.size() - 100),
       Mp4Flaw::kCutBox},
      {"index last, cut in the frames", index_last.substr(0, index_at / 2), Mp4Flaw::kCutBox},
      {"index last, cut before it", index_last.substr(0, index_at), Mp4Flaw::kNoIndex},
      {"index last, cut inside it", index_last.substr(0, index_last.size() - 1), Mp4Flaw::kCutBox},
  };
  TempDir dir;
  for (const Mp4Case& c : cases) {
    write_file(dir / "file.mp4", c.bytes);
    EXPECT_EQ(flaw_of(dir / "file.mp4"), c.flaw) << c.name;
  }
}

}  // namespace
}  // namespace vidora
