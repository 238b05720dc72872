/*
 * Pins the exact ffmpeg filter text that build_filter_chain makes from a look, an HDR flag, a
 * scale flag and a slow-motion plan. A table of cases compares whole strings, so each threshold,
 * clamp and rounding rule shows up as a pair of neighbouring inputs, one on each side of it. A
 * second test checks the framing that every built-in preset shares. A third feeds the fullest
 * chains to a real ffmpeg on tiny generated clips. The expected texts fix the stage order: setpts
 * when slowed, fps, scale, setsar, the HDR tone map, eq, vibrance, colorbalance, unsharp and a
 * final format.
 */
#include "filters/filter_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

// The scale text used when needs_scale is true: the short side is capped at 1080 and ffmpeg picks
// the long side itself through -2; it sits between fps and setsar.
constexpr char kScale[] =
    "scale=w='if(gte(iw,ih),-2,min(1080,iw))':h='if(gte(iw,ih),min(1080,ih),-2)':flags=bicubic";
// The tone-mapping segment that goes right after setsar when is_hdr is true; it ends in its own
// format=yuv420p, so an HDR chain carries that filter twice.
constexpr char kHdr[] =
    "zscale=t=linear:npl=100,format=gbrpf32le,tonemap=tonemap=hable:desat=0,"
    "zscale=p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p";

// With apply true, the expected chains begin with setpts=2.0*PTS before fps.
SlowPlan plan(std::uint32_t fps, bool slow) { return SlowPlan{.fps = fps, .apply = slow}; }

// Takes the params by value, so only this copy of a preset changes and the preset list stays as it
// was.
PresetParams with_sharpness(PresetParams params, float sharpness) {
  params.sharpness = sharpness;
  return params;
}

// Neutral parameters with a few values changed.
PresetParams neutral_with(void (*change)(PresetParams&)) {
  // Starts from the defaults, the neutral look; the table's capture-less lambdas convert to the
  // function pointer this takes.
  PresetParams params;
  change(params);
  return params;
}

// One table row: the four inputs of build_filter_chain and the whole text it must return, with
// name labelling any failure.
struct Case {
  std::string name;
  PresetParams params;
  bool is_hdr;
  bool needs_scale;
  SlowPlan plan;
  std::string expected;
};

std::vector<Case> cases() {
  // The gamma_r and gamma_b pair as it reads when temperature has not moved it, shared by the
  // expected texts that emit eq.
  const std::string eq_neutral_tail = ":gamma_r=1.0000:gamma_b=1.0000";
  return {
      {"neutral", PresetParams{}, false, false, plan(30, false), "fps=30,setsar=1,format=yuv420p"},
      {"neutral sharpened", with_sharpness(PresetParams{}, 0.8f), false, false, plan(30, false),
       "fps=30,setsar=1,unsharp=5:5:0.800:3:3:0.0,format=yuv420p"},
      {"esporte_vivo scaled", with_sharpness(preset_by_id("esporte_vivo").params, 1.25f), false,
       true, plan(30, false),
       "fps=30,scale=w='if(gte(iw,ih),-2,min(1080,iw))':h='if(gte(iw,ih),min(1080,ih),-2)':"
       "flags=bicubic,setsar=1,eq=brightness=0.0150:contrast=1.1300:gamma=1.0400:saturation=1."
       "1600:gamma_r=1.0000:gamma_b=1.0000,vibrance=intensity=0.2200,colorbalance=rs=0.0075:gs=0."
       "0000:bs=0.0025:rm=0.0105:bm=-0.0105:rh=0.0290:gh=0.0100:bh=-0.0190,unsharp=5:5:1.250:3:3:"
       "0.0,format=yuv420p"},
      {"auto hdr slow", with_sharpness(preset_by_id("auto").params, 0.45f), true, false,
       plan(60, true),
       "setpts=2.0*PTS,fps=60,setsar=1,zscale=t=linear:npl=100,format=gbrpf32le,tonemap=tonemap="
       "hable:desat=0,zscale=p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p,eq=brightness=0.0100:"
       "contrast=1.0700:gamma=1.0300:saturation=1.1430:gamma_r=1.0000:gamma_b=1.0000,unsharp=5:5:"
       "0.450:3:3:0.0,format=yuv420p"},
      {"slow and scaled, neutral look", PresetParams{}, false, true, plan(30, true),
       std::string("setpts=2.0*PTS,fps=30,") + kScale + ",setsar=1,format=yuv420p"},
      {"hdr, neutral look", PresetParams{}, true, false, plan(30, false),
       std::string("fps=30,setsar=1,") + kHdr + ",format=yuv420p"},
      {"temperature without tints", PresetParams{0, 1.03f, 1, 1.02f, 0.04f, 0.01f, {}, {}, 0},
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.0000:contrast=1.0300:gamma=1.0000:saturation=1.0380:gamma_"
       "r=1.0055:gamma_b=0.9945,format=yuv420p"},
      {"temperature beyond the gamma bounds",
       neutral_with([](PresetParams& p) { p.temperature = 1; }), false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.0000:contrast=1.0000:gamma=1.0000:saturation=1.0000:gamma_"
       "r=1.3500:gamma_b=0.7500,format=yuv420p"},
      {"tint of exactly 0.002 is not a tint",
       neutral_with([](PresetParams& p) { p.shadow_rgb[0] = 0.002f; }), false, false,
       plan(30, false), "fps=30,setsar=1,format=yuv420p"},
      // With no temperature, -0.35 x 0 is a negative zero and keeps its sign.
      {"tint of 0.0021 is a tint", neutral_with([](PresetParams& p) { p.shadow_rgb[0] = 0.0021f; }),
       false, false, plan(30, false),
       "fps=30,setsar=1,colorbalance=rs=0.0021:gs=0.0000:bs=0.0000:rm=0.0000:bm=-0.0000:rh=0."
       "0000:gh=0.0000:bh=0.0000,format=yuv420p"},
      {"negative highlight tint switches tint mode on", neutral_with([](PresetParams& p) {
         // A negative offset of magnitude 0.0021 counts as a tint just as a positive one does; bh
         // reads -0.0051, the -0.0030 that temperature 0.01 gives plus the -0.0021 offset.
         p.highlight_rgb[2] = -0.0021f;
         p.temperature = 0.01f;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,colorbalance=rs=0.0025:gs=0.0000:bs=-0.0025:rm=0.0035:bm=-0.0035:rh=0."
       "0030:gh=0.0000:bh=-0.0051,format=yuv420p"},
      {"tint mode keeps the temperature out of eq", neutral_with([](PresetParams& p) {
         // With a tint present the temperature goes only into colorbalance, and no eq appears; bs
         // reads 0.0075, the 0.01 offset plus the -0.0025 that temperature 0.01 gives blue
         // shadows.
         p.shadow_rgb[2] = 0.01f;
         p.temperature = 0.01f;
         // A vibrance of 0.005 still adds no vibrance filter.
         p.vibrance = 0.005f;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,colorbalance=rs=0.0025:gs=0.0000:bs=0.0075:rm=0.0035:bm=-0.0035:rh=0."
       "0030:gh=0.0000:bh=-0.0030,format=yuv420p"},
      {"tint mode with vibrance above 0.005", neutral_with([](PresetParams& p) {
         p.shadow_rgb[2] = 0.01f;
         p.temperature = 0.01f;
         // 0.0051 is just past that threshold, so vibrance appears, placed ahead of colorbalance.
         p.vibrance = 0.0051f;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,vibrance=intensity=0.0051,colorbalance=rs=0.0025:gs=0.0000:bs=0.0075:rm=0."
       "0035:bm=-0.0035:rh=0.0030:gh=0.0000:bh=-0.0030,format=yuv420p"},
      {"tint mode clamps vibrance and offsets", neutral_with([](PresetParams& p) {
         p.shadow_rgb[0] = 0.6f;
         p.highlight_rgb[2] = -0.7f;
         p.vibrance = 1.5f;
         // Each input exceeds a bound: the expected text holds saturation 3 at 2.5, vibrance 1.5
         // at 1.0, and the offsets 0.6 and -0.7 at 0.5 and -0.5.
         p.saturation = 3;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.0000:contrast=1.0000:gamma=1.0000:saturation=2.5000" +
           eq_neutral_tail +
           ",vibrance=intensity=1.0000,colorbalance=rs=0.5000:gs=0.0000:bs=0.0000:rm=0.0000:bm=-0."
           "0000:rh=0.0000:gh=0.0000:bh=-0.5000,format=yuv420p"},
      {"pb_contraste", preset_by_id("pb_contraste").params, false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.0000:contrast=1.2400:gamma=0.9800:saturation=0.0000" +
           eq_neutral_tail + ",unsharp=5:5:1.000:3:3:0.0,format=yuv420p"},
      {"black and white ignores temperature and vibrance", neutral_with([](PresetParams& p) {
         // Saturation 0 is black and white: eq stays to carry the saturation, while temperature
         // and vibrance leave no trace in the text.
         p.saturation = 0;
         p.temperature = 0.2f;
         p.vibrance = 0.5f;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.0000:contrast=1.0000:gamma=1.0000:saturation=0.0000" +
           eq_neutral_tail + ",format=yuv420p"},
      {"black and white drops tints", neutral_with([](PresetParams& p) {
         p.saturation = 0;
         p.temperature = 0.2f;
         p.vibrance = 0.5f;
         // Tints are dropped in black and white too, so no colorbalance appears.
         p.shadow_rgb = {0.1f, 0.1f, 0.1f};
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.0000:contrast=1.0000:gamma=1.0000:saturation=0.0000" +
           eq_neutral_tail + ",format=yuv420p"},
      {"saturation 0.05 is black and white", neutral_with([](PresetParams& p) {
         // 0.05 is still treated as black and white, with the same drops as saturation 0.
         p.saturation = 0.05f;
         p.temperature = 0.2f;
         p.vibrance = 0.5f;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.0000:contrast=1.0000:gamma=1.0000:saturation=0.0500" +
           eq_neutral_tail + ",format=yuv420p"},
      {"upper clamps", neutral_with([](PresetParams& p) {
         // The expected text shows the upper bounds: saturation 2.5, brightness 0.5, gamma 2.0 and
         // sharpness 1.5.
         p.saturation = 3;
         p.brightness = 0.7f;
         p.gamma = 2.5f;
         p.sharpness = 2;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.5000:contrast=1.0000:gamma=2.0000:saturation=2.5000" +
           eq_neutral_tail + ",unsharp=5:5:1.500:3:3:0.0,format=yuv420p"},
      {"lower clamps", neutral_with([](PresetParams& p) {
         // The expected text shows the lower bounds: saturation 0, brightness -0.5, contrast 0.5
         // and gamma 0.5.
         p.saturation = -1;
         p.brightness = -0.9f;
         p.contrast = 0.3f;
         p.gamma = 0.1f;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=-0.5000:contrast=0.5000:gamma=0.5000:saturation=0.0000" +
           eq_neutral_tail + ",format=yuv420p"},
      {"brightness 0.0005 adds no eq",
       neutral_with([](PresetParams& p) { p.brightness = 0.0005f; }), false, false, plan(30, false),
       "fps=30,setsar=1,format=yuv420p"},
      {"brightness 0.0011 adds eq", neutral_with([](PresetParams& p) { p.brightness = 0.0011f; }),
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=0.0011:contrast=1.0000:gamma=1.0000:saturation=1.0000" +
           eq_neutral_tail + ",format=yuv420p"},
      {"rounding ties to even and keeps the sign of a small negative",
       neutral_with([](PresetParams& p) {
         // -0.00004 prints as -0.0000 with its sign kept, 1.03125 is an exact tie that goes to the
         // even 1.0312, and 0.0625 at three decimals ties to 0.062.
         p.brightness = -0.00004f;
         p.contrast = 1.03125f;
         p.sharpness = 0.0625f;
       }),
       false, false, plan(30, false),
       "fps=30,setsar=1,eq=brightness=-0.0000:contrast=1.0312:gamma=1.0000:saturation=1.0000" +
           eq_neutral_tail + ",unsharp=5:5:0.062:3:3:0.0,format=yuv420p"},
      {"sharpness 0.05 adds no unsharp", with_sharpness(PresetParams{}, 0.05f), false, false,
       plan(60, false), "fps=60,setsar=1,format=yuv420p"},
      {"sharpness just above 0.05", with_sharpness(PresetParams{}, 0.0501f), false, false,
       plan(60, false), "fps=60,setsar=1,unsharp=5:5:0.050:3:3:0.0,format=yuv420p"},
  };
}

// SCOPED_TRACE tags each failure with the row name, and EXPECT lets later rows run after one
// fails.
TEST(FilterChainTest, Texts) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_filter_chain(c.params, c.is_hdr, c.needs_scale, c.plan), c.expected);
  }
}

// Without HDR, scaling or slow motion, every built-in preset's chain keeps the fixed start and end
// and holds no space and no empty filter between commas; this also covers presets that have no
// table row.
TEST(FilterChainTest, EveryPresetKeepsTheFixedFrame) {
  for (const Preset& preset : get_presets()) {
    SCOPED_TRACE(preset.id);
    std::string chain = build_filter_chain(preset.params, false, false, plan(30, false));
    EXPECT_TRUE(chain.starts_with("fps=30,setsar=1,"));
    EXPECT_TRUE(chain.ends_with(",format=yuv420p"));
    EXPECT_EQ(chain.find(' '), std::string::npos);
    EXPECT_EQ(chain.find(",,"), std::string::npos);
  }
}

// The texts are for ffmpeg: the fullest chains must be accepted by the real
// program on small clips. Tone mapping needs a source tagged as HDR (PQ
// transfer, BT.2020), as the videos that get it are.
TEST(FilterChainTest, RealFfmpegAcceptsTheFullestChains) {
  // Skips the test when the media tools are not found.
  VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
  struct RunCase {
    std::string clip_name;
    std::vector<std::string> colour_tags;
    std::string chain;
  };
  // The PQ clip takes the HDR path with scaling and 60 fps slow motion; the plain clip takes the
  // automatic look with scaling only.
  const std::vector<RunCase> cases = {
      {"filters_pq_96x64.mp4",
       {"-color_primaries", "bt2020", "-color_trc", "smpte2084", "-colorspace", "bt2020nc"},
       build_filter_chain(with_sharpness(preset_by_id("cine_quente").params, 1.0f), true, true,
                          plan(60, true))},
      {"filters_testsrc_96x64.mp4",
       {},
       build_filter_chain(with_sharpness(preset_by_id("auto").params, 0.45f), false, true,
                          plan(30, false))},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.chain);
    // Generates a 0.2-second 96x64 test pattern and encodes it; the colour tags are appended so
    // the PQ clip is tagged as HDR.
    std::vector<std::string> make = {
        "-f",   "lavfi",   "-i",       "testsrc2=size=96x64:rate=30:duration=0.2",
        "-c:v", "libx264", "-pix_fmt", "yuv420p"};
    make.insert(make.end(), c.colour_tags.begin(), c.colour_tags.end());
    auto clip = testing::test_clip(c.clip_name, make);
    // Decodes through the chain into the null muxer, so the test checks only that ffmpeg accepts
    // the filters and writes no output file.
    auto run =
        run_and_capture(locate_media_tools().ffmpeg,
                        std::vector<std::string>{"-hide_banner", "-nostats", "-i", clip.string(),
                                                 "-vf", c.chain, "-f", "null", "-"});
    // No value means the process could not be run, and ASSERT stops the row there; a non-zero exit
    // prints the captured error text.
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_code, 0) << run->error;
  }
}

}  // namespace
}  // namespace vidora
