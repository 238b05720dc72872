/*
 * Checks the three steps of measuring exposure: where ffmpeg seeks, the exact argument list, and
 * how the printed statistics become means. The parsing cases include line endings, malformed and
 * non-finite values, invalid bytes and keys that only look alike.
 */
#include "filters/exposure_measurement.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace vidora {
namespace {

TEST(ExposureMeasurementTest, SeekTexts) {
  struct Case {
    double duration_sec;
    std::string expected;
  };
  // The seek is the smaller of duration − 0.5 and a quarter of the duration, never below zero. For
  // example, 0.6 gives min(0.1, 0.15) = 0.10 and 0.66 gives 0.16, while a NaN or negative duration
  // gives 0.00.
  const std::vector<Case> cases = {
      {0.0, "0.00"},  {0.3, "0.00"},    {0.4, "0.00"},
      {0.6, "0.10"},  {1.0, "0.25"},    {2.0, "0.50"},
      {10.0, "2.50"}, {100.0, "25.00"}, {-5.0, "0.00"},
      {-0.0, "0.00"}, {0.66, "0.16"},   {std::numeric_limits<double>::quiet_NaN(), "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration_sec);
    EXPECT_EQ(exposure_seek_text(c.duration_sec), c.expected);
  }
}

TEST(ExposureMeasurementTest, ArgumentsSeekBeforeTheInput) {
  EXPECT_EQ(
      exposure_ffmpeg_args("2.50", "/v/a b.mp4"),
      (std::vector<std::string>{
          "-hide_banner", "-nostats", "-ss", "2.50", "-i", "/v/a b.mp4", "-frames:v", "3", "-vf",
          "scale=320:-2:flags=fast_bilinear,format=yuv420p,signalstats,metadata=mode=print:"
          "file=-",
          "-f", "null", "-"}));
}

// What ffmpeg's metadata printer writes for one frame.
std::string frame_block(int frame, const std::string& yavg, const std::string& ylow,
                        const std::string& yhigh, const std::string& satavg) {
  // Mixes the four read keys with YMIN, YMAX, SATMIN, SATMAX and HUEAVG, which must be ignored. It
  // also puts YLOW before YAVG, so the parser may not rely on key order within a block.
  return "frame:" + std::to_string(frame) + "    pts:" + std::to_string(frame * 512) +
         "     pts_time:0.0" + std::to_string(frame) +
         "\nlavfi.signalstats.YMIN=16\nlavfi.signalstats.YLOW=" + ylow +
         "\nlavfi.signalstats.YAVG=" + yavg + "\nlavfi.signalstats.YHIGH=" + yhigh +
         "\nlavfi.signalstats.YMAX=235\nlavfi.signalstats.SATMIN=0\nlavfi.signalstats.SATAVG=" +
         satavg + "\nlavfi.signalstats.SATMAX=40\nlavfi.signalstats.HUEAVG=120.5\n";
}

TEST(ExposureMeasurementTest, ReadsMeansFromPrintedStatistics) {
  struct Case {
    std::string name;
    std::string output;
    ExposureMeans expected;
  };
  const ExposureMeans defaults;
  // Keys that are never read keep 118, 28, 215 and 32. The sum is a float in list order: 1e8 + 1
  // rounds back to 1e8, so subtracting 1e8 leaves 0. A value must be one whole number after
  // trimming: "12abc", "1 2" and "0x10" are skipped, while "+50" and "1e2" count (mean 75). "1e39"
  // overflows a float and is dropped. A key counts only at the very start of a line, spelled
  // exactly and followed by "=". Only a CR directly before a line feed is removed.
  const std::vector<Case> cases = {
      {"nothing printed", "", defaults},
      {"one frame", frame_block(0, "63.5", "20", "200", "12.25"), {63.5f, 20, 200, 12.25f}},
      {"three frames, mean of each key",
       frame_block(0, "10", "16", "100", "1") + frame_block(1, "20", "17", "110", "2") +
           frame_block(2, "40", "18", "130", "4"),
       {70.0f / 3.0f, 17, 340.0f / 3.0f, 7.0f / 3.0f}},
      // A float sum in list order: 1e8 + 1 is still 1e8.
      {"summed in list order",
       "lavfi.signalstats.YAVG=100000000\nlavfi.signalstats.YAVG=1\n"
       "lavfi.signalstats.YAVG=-100000000\n",
       {0, 28, 215, 32}},
      {"blanks around the value", "lavfi.signalstats.YAVG= \t 63.5  \n", {63.5f, 28, 215, 32}},
      {"unicode blanks around the value",
       "lavfi.signalstats.YAVG=\u00a063.5\u2003\n",
       {63.5f, 28, 215, 32}},
      {"line ends with CR LF",
       "lavfi.signalstats.YAVG=50\r\nlavfi.signalstats.YLOW=10\r\nlavfi.signalstats.YHIGH=90\r\n",
       {50, 10, 90, 32}},
      {"last line without line end", "lavfi.signalstats.SATAVG=44", {118, 28, 215, 44}},
      {"values that are not numbers are skipped",
       "lavfi.signalstats.YAVG=abc\nlavfi.signalstats.YAVG=\nlavfi.signalstats.YAVG=12abc\n"
       "lavfi.signalstats.YAVG=1 2\nlavfi.signalstats.YAVG=0x10\nlavfi.signalstats.YAVG=60\n",
       {60, 28, 215, 32}},
      {"values that are not finite are skipped",
       "lavfi.signalstats.YAVG=nan\nlavfi.signalstats.YAVG=inf\nlavfi.signalstats.YAVG=-inf\n"
       "lavfi.signalstats.YAVG=1e39\nlavfi.signalstats.YAVG=90\n",
       {90, 28, 215, 32}},
      {"number forms",
       "lavfi.signalstats.YAVG=+50\nlavfi.signalstats.YAVG=1e2\n",
       {75, 28, 215, 32}},
      {"keys elsewhere in the line do not count",
       " lavfi.signalstats.YAVG=5\nx lavfi.signalstats.YAVG=5\nlavfi.signalstats.YAVGX=5\n"
       "LAVFI.SIGNALSTATS.YAVG=5\nlavfi.signalstats.YAVG =5\n",
       defaults},
      {"invalid bytes replaced, other lines unharmed",
       "\xff\xfe\nlavfi.signalstats.YAVG=7\xff\nlavfi.signalstats.YAVG=9\n",
       {9, 28, 215, 32}},
      {"a lone CR inside a line is not a line end", "lavfi.signalstats.YAVG=5\rlavfi.x=1\n",
       defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing field by field names the statistic that differs when a case fails.
    ExposureMeans means = parse_signalstats_means(c.output);
    EXPECT_EQ(means.luma, c.expected.luma);
    EXPECT_EQ(means.low, c.expected.low);
    EXPECT_EQ(means.high, c.expected.high);
    EXPECT_EQ(means.sat, c.expected.sat);
  }
}

}  // namespace
}  // namespace vidora
