/*
 * Checks intensity scaling against expectations worked out by hand from one strong look, and
 * checks that the output's sharpness comes only from the mode. Intensities below 0, NaN and above
 * 1, including infinity, must give exactly the results of 0 and 1.
 */
#include "export/look_adjustment.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace vidora {
namespace {

// Every colour field is off its neutral value and the sharpness 0.95 matches no mode's amount, so
// a field left unscaled or a sharpness copied from the look would show up.
PresetParams strong_look() {
  PresetParams look;
  look.brightness = 0.04f;
  look.contrast = 1.2f;
  look.gamma = 0.94f;
  look.saturation = 0.0f;
  look.vibrance = 0.22f;
  look.temperature = -0.06f;
  look.shadow_rgb = {-0.02f, 0.0f, 0.04f};
  look.highlight_rgb = {0.02f, 0.01f, -0.01f};
  look.sharpness = 0.95f;
  return look;
}

TEST(SharpenAmount, FollowsTheMode) {
  EXPECT_EQ(sharpen_amount(SharpnessMode::kOff), 0.0f);
  EXPECT_EQ(sharpen_amount(SharpnessMode::kSoft), 0.45f);
  EXPECT_EQ(sharpen_amount(SharpnessMode::kPrecise), 0.8f);
  EXPECT_EQ(sharpen_amount(SharpnessMode::kStrong), 1.25f);
}

TEST(AdjustLook, IntensityScalesTowardsTheNeutralLook) {
  const PresetParams look = strong_look();
  // Default-constructed params serve as the intensity 0 result, so the test expects their defaults
  // to be 0 for the additive fields and 1 for contrast, gamma and saturation.
  PresetParams neutral;
  neutral.sharpness = 0.8f;  // the mode's amount survives any intensity

  PresetParams half = look;
  half.brightness = 0.02f;
  half.contrast = 1.0f + 0.2f * 0.5f;
  half.gamma = 1.0f + (0.94f - 1.0f) * 0.5f;
  // Halfway from 1 down to 0: 1 + (0 - 1) * 0.5 = 0.5.
  half.saturation = 0.5f;
  half.vibrance = 0.11f;
  half.temperature = -0.03f;
  half.shadow_rgb = {-0.01f, 0.0f, 0.02f};
  half.highlight_rgb = {0.01f, 0.005f, -0.005f};
  half.sharpness = 0.8f;

  PresetParams full = look;
  full.sharpness = 0.8f;

  struct Case {
    float intensity;
    PresetParams expected;
  };
  const std::vector<Case> cases = {
      {0.0f, neutral},
      {-2.0f, neutral},
      {std::numeric_limits<float>::quiet_NaN(), neutral},
      {0.5f, half},
      {1.0f, full},
      {1.7f, full},
      {std::numeric_limits<float>::infinity(), full},
  };
  for (const Case& c : cases) {
    PresetParams adjusted = adjust_look(look, c.intensity, SharpnessMode::kPrecise);
    // The colour fields are compared with the float tolerance of a few units in the last place,
    // since they are products of float arithmetic.
    EXPECT_FLOAT_EQ(adjusted.brightness, c.expected.brightness) << c.intensity;
    EXPECT_FLOAT_EQ(adjusted.contrast, c.expected.contrast) << c.intensity;
    EXPECT_FLOAT_EQ(adjusted.gamma, c.expected.gamma) << c.intensity;
    EXPECT_FLOAT_EQ(adjusted.saturation, c.expected.saturation) << c.intensity;
    EXPECT_FLOAT_EQ(adjusted.vibrance, c.expected.vibrance) << c.intensity;
    EXPECT_FLOAT_EQ(adjusted.temperature, c.expected.temperature) << c.intensity;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(adjusted.shadow_rgb[i], c.expected.shadow_rgb[i]) << c.intensity;
      EXPECT_FLOAT_EQ(adjusted.highlight_rgb[i], c.expected.highlight_rgb[i]) << c.intensity;
    }
    // Sharpness is compared exactly because it is a constant taken from the mode, not computed.
    EXPECT_EQ(adjusted.sharpness, c.expected.sharpness) << c.intensity;
  }
}

// Both extremes of the mode are paired with intensities where the look's own 0.95 could otherwise
// leak through.
TEST(AdjustLook, TheLooksOwnSharpnessIsNeverUsed) {
  EXPECT_EQ(adjust_look(strong_look(), 1.0f, SharpnessMode::kOff).sharpness, 0.0f);
  EXPECT_EQ(adjust_look(strong_look(), 0.3f, SharpnessMode::kStrong).sharpness, 1.25f);
}

}  // namespace
}  // namespace vidora
