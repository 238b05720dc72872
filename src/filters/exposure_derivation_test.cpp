/*
 * Pins the mapping from exposure means to an analysis result with exact float expectations. It
 * covers the default measurement rendered as JSON, the copying of the video's id and HDR flag, the
 * floor on the contrast spread, and each parameter and summary label swept across its thresholds.
 * Cases sit on both sides of each boundary, so a shifted comparison or a changed constant fails a
 * named case.
 */
#include "filters/exposure_derivation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora {
namespace {

// Renders the result with the program's own serializer, so the default case checks field names,
// their order and the printed digits of every number in one comparison.
std::string json_of(const AnalysisResult& result) {
  JsonWriter writer;
  serialize_analysis_result(result, writer);
  return writer.take();
}

TEST(ExposureDerivationTest, NothingMeasuredGivesTheDefaultLook) {
  VideoItem video;
  video.id = "v-1";
  video.is_hdr = false;
  // The default means are luma 118, low 28, high 215 and sat 32. The spread is 215 − 28 = 187,
  // which falls in the 1.07 contrast band. Luma 118 lies between 95 and 160, which gives
  // "exposição ajustada" without "contraste recuperado".
  AnalysisResult result = derive_analysis(video, ExposureMeans{});
  EXPECT_EQ(json_of(result),
            R"({"videoId":"v-1","avgLuma":118.0,"contrastSpread":187.0,"avgSat":32.0,)"
            R"("isHdr":false,"summary":"exposição ajustada · nitidez precisa","params":)"
            R"({"brightness":0.008941176,"contrast":1.07,"gamma":1.0152941,"saturation":1.08,)"
            R"("vibrance":0.11,"temperature":0.0,"shadowRgb":[0.0,0.0,0.0],)"
            R"("highlightRgb":[0.0,0.0,0.0],"sharpness":0.8}})");
}

TEST(ExposureDerivationTest, CopiesIdAndHdrAndMeasurements) {
  VideoItem video;
  video.id = "clip 7";
  video.is_hdr = true;
  video.path = "/ignored.mov";
  // Low 30 and high 40 give a spread of 10, which is raised to 20. Luma 80.5 is below 95 and the
  // spread is below 140, so "luz levantada" and "contraste recuperado" both follow the HDR prefix.
  // The path plays no part.
  AnalysisResult result = derive_analysis(video, ExposureMeans{80.5f, 30, 40, 60.25f});
  EXPECT_EQ(result.video_id, "clip 7");
  EXPECT_TRUE(result.is_hdr);
  EXPECT_EQ(result.avg_luma, 80.5f);
  EXPECT_EQ(result.contrast_spread, 20.0f);
  EXPECT_EQ(result.avg_sat, 60.25f);
  EXPECT_EQ(result.summary,
            "HDR → SDR BT.709 · luz levantada · contraste recuperado · nitidez precisa");
  EXPECT_EQ(result.params, derive_exposure_params(80.5f, 20.0f, 60.25f));
}

TEST(ExposureDerivationTest, SpreadIsAtLeastTwenty) {
  struct Case {
    float low, high, expected;
  };
  // A reversed pair (100, 90) and two infinities, whose difference is NaN, both land on 20, so the
  // floor also catches negative and non-numeric differences.
  const std::vector<Case> cases = {
      {28, 215, 187},
      {100, 105, 20},
      {100, 90, 20},
      {16, 36, 20},
      {16, 36.5f, 20.5f},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high - c.low);
    ExposureMeans means;
    means.low = c.low;
    means.high = c.high;
    EXPECT_EQ(contrast_spread(means), c.expected);
  }
}

TEST(ExposureDerivationTest, ContrastBySpread) {
  struct Case {
    float spread, expected;
  };
  // Spreads from 120 to 134 give 1.04, from 135 to 205 give 1.07, and above 205 give 1.03. Below
  // 120 the contrast rises as the spread shrinks, from 1.0833334 at 100 to 1.16 at 20.
  const std::vector<Case> cases = {
      {20, 1.16f},  {100, 1.0833334f}, {120, 1.04f},    {134, 1.04f},
      {135, 1.07f}, {205, 1.07f},      {205.5f, 1.03f}, {250, 1.03f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spread);
    EXPECT_EQ(derive_exposure_params(118, c.spread, 32).contrast, c.expected);
  }
}

TEST(ExposureDerivationTest, BrightnessAndGammaByLuma) {
  struct Case {
    float luma, brightness, gamma;
  };
  // Luma 124 is neutral, with brightness 0 and gamma 1. Darker pictures get positive brightness
  // and a gamma above 1, lighter ones the reverse, each held within the bounds shown.
  const std::vector<Case> cases = {
      {118, 0.008941176f, 1.0152941f},
      {124, 0.0f, 1.0f},
      {40, 0.08f, 1.18f},    // both at their upper bound
      {200, -0.06f, 0.92f},  // both at their lower bound
      {16, 0.08f, 1.18f},
      {235, -0.06f, 0.92f},
      {150, -0.038745098f, 0.9337255f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.luma);
    PresetParams params = derive_exposure_params(c.luma, 187, 32);
    EXPECT_EQ(params.brightness, c.brightness);
    EXPECT_EQ(params.gamma, c.gamma);
  }
}

TEST(ExposureDerivationTest, SaturationAndVibranceBySat) {
  struct Case {
    float sat, saturation, vibrance;
  };
  // Saturation steps from 1.14 below 22 to 1.08 up to 55, then 1.02 above. Vibrance switches at 26
  // instead, from 0.18 to 0.11.
  const std::vector<Case> cases = {
      {0, 1.14f, 0.18f},  {21.9f, 1.14f, 0.18f}, {22, 1.08f, 0.18f},    {25.9f, 1.08f, 0.18f},
      {26, 1.08f, 0.11f}, {55, 1.08f, 0.11f},    {55.5f, 1.02f, 0.11f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sat);
    PresetParams params = derive_exposure_params(118, 187, c.sat);
    EXPECT_EQ(params.saturation, c.saturation);
    EXPECT_EQ(params.vibrance, c.vibrance);
  }
}

TEST(ExposureDerivationTest, NoTemperatureNoTintsFixedSharpness) {
  for (float luma : {10.0f, 118.0f, 250.0f}) {
    PresetParams params = derive_exposure_params(luma, 60, 10);
    EXPECT_EQ(params.temperature, 0.0f);
    EXPECT_EQ(params.shadow_rgb, (std::array<float, 3>{}));
    EXPECT_EQ(params.highlight_rgb, (std::array<float, 3>{}));
    EXPECT_EQ(params.sharpness, 0.8f);
  }
}

TEST(ExposureDerivationTest, SummaryLabels) {
  struct Case {
    float luma, spread;
    bool is_hdr;
    std::string expected;
  };
  // Luma below 95 reads "luz levantada", above 160 "exposição equilibrada", and anything between
  // "exposição ajustada". A spread below 140 adds "contraste recuperado".
  const std::vector<Case> cases = {
      {94.9f, 187, false, "luz levantada · nitidez precisa"},
      {95, 187, false, "exposição ajustada · nitidez precisa"},
      {160, 187, false, "exposição ajustada · nitidez precisa"},
      {160.5f, 187, false, "exposição equilibrada · nitidez precisa"},
      {118, 140, false, "exposição ajustada · nitidez precisa"},
      {118, 139.9f, false, "exposição ajustada · contraste recuperado · nitidez precisa"},
      {118, 187, true, "HDR → SDR BT.709 · exposição ajustada · nitidez precisa"},
      {200, 20, true,
       "HDR → SDR BT.709 · exposição equilibrada · contraste recuperado · nitidez precisa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(exposure_summary(c.luma, c.spread, c.is_hdr), c.expected);
  }
}

}  // namespace
}  // namespace vidora
