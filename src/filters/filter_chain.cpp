#include "filters/filter_chain.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/fixed_point.h"
#include "records/picture_source.h"

namespace vidora {
namespace {

// Every constant below is a 32-bit float and all arithmetic stays in 32 bits:
// the written numbers are fixed to the last digit, so no wider intermediate
// may creep in.

constexpr char kScaleTo1080[] =
    "scale=w='if(gte(iw,ih),-2,min(1080,iw))':h='if(gte(iw,ih),min(1080,ih),-2)':flags=bicubic";
// Linear light with a nominal peak of 100, Hable tone curve without
// desaturation, then BT.709 in TV range and 8-bit 4:2:0 again.
constexpr char kHdrToSdr[] =
    "zscale=t=linear:npl=100,format=gbrpf32le,tonemap=tonemap=hable:desat=0,"
    "zscale=p=bt709:t=bt709:m=bt709:r=tv,format=yuv420p";

constexpr float kTintThreshold = 0.002f;
constexpr float kColourOffThreshold = 0.05f;  // saturation at or below: black and white
constexpr float kEqThreshold = 0.001f;
constexpr float kVibranceThreshold = 0.005f;
constexpr float kSharpenThreshold = 0.05f;

std::string four(float value) { return fixed_point(value, 4); }

bool has_tint(const PresetParams& params) {
  auto visible = [](float component) { return std::fabs(component) > kTintThreshold; };
  return std::ranges::any_of(params.shadow_rgb, visible) ||
         std::ranges::any_of(params.highlight_rgb, visible);
}

// Saturation and per-channel gammas of the "eq" step.
struct ColourDecision {
  bool tint_mode = false;
  float saturation = 1;
  float gamma_r = 1;
  float gamma_b = 1;
};

ColourDecision decide_colour(const PresetParams& p) {
  ColourDecision decision;
  decision.tint_mode = has_tint(p);
  if (decision.tint_mode) {
    // Vibrance and temperature go to the tint step instead.
    decision.saturation = std::clamp(p.saturation, 0.0f, 2.5f);
    return decision;
  }
  bool coloured = p.saturation > kColourOffThreshold;
  float saturation = p.saturation;
  if (coloured && std::fabs(p.vibrance) > kVibranceThreshold) {
    saturation = p.saturation + 0.45f * p.vibrance;
  }
  decision.saturation = std::clamp(saturation, 0.0f, 2.5f);
  if (coloured && std::fabs(p.temperature) > kTintThreshold) {
    decision.gamma_r = std::clamp(1.0f + 0.55f * p.temperature, 0.75f, 1.35f);
    decision.gamma_b = std::clamp(1.0f - 0.55f * p.temperature, 0.75f, 1.35f);
  }
  return decision;
}

bool differs(float value, float neutral) { return std::fabs(value - neutral) > kEqThreshold; }

void add_eq(const PresetParams& p, const ColourDecision& colour, std::vector<std::string>& out) {
  if (!differs(p.brightness, 0) && !differs(p.contrast, 1) && !differs(p.gamma, 1) &&
      !differs(colour.saturation, 1) && !differs(colour.gamma_r, 1) &&
      !differs(colour.gamma_b, 1)) {
    return;
  }
  out.push_back(
      fmt::format("eq=brightness={}:contrast={}:gamma={}:saturation={}:gamma_r={}:gamma_b={}",
                  four(std::clamp(p.brightness, -0.5f, 0.5f)),
                  four(std::clamp(p.contrast, 0.5f, 2.0f)), four(std::clamp(p.gamma, 0.5f, 2.0f)),
                  four(colour.saturation), four(colour.gamma_r), four(colour.gamma_b)));
}

// Shadow and highlight offsets, with the temperature spread over shadows,
// midtones and highlights. Black and white pictures take no tint at all.
void add_tint(const PresetParams& p, std::vector<std::string>& out) {
  if (p.saturation <= kColourOffThreshold) return;
  if (std::fabs(p.vibrance) > kVibranceThreshold) {
    out.push_back("vibrance=intensity=" + four(std::clamp(p.vibrance, -1.0f, 1.0f)));
  }
  const float t = p.temperature;
  auto offset = [](float value) { return four(std::clamp(value, -0.5f, 0.5f)); };
  out.push_back(fmt::format("colorbalance=rs={}:gs={}:bs={}:rm={}:bm={}:rh={}:gh={}:bh={}",
                            offset(p.shadow_rgb[0] + 0.25f * t), offset(p.shadow_rgb[1]),
                            offset(p.shadow_rgb[2] - 0.25f * t), offset(0.35f * t),
                            offset(-0.35f * t), offset(p.highlight_rgb[0] + 0.3f * t),
                            offset(p.highlight_rgb[1]), offset(p.highlight_rgb[2] - 0.3f * t)));
}

void add_scale(const PictureScale& scale, std::vector<std::string>& out) {
  switch (scale.kind) {
    case PictureScale::Kind::kNone:
      return;
    case PictureScale::Kind::kFitTo1080:
      out.emplace_back(kScaleTo1080);
      return;
    case PictureScale::Kind::kExactSize:
      // Pixels that are not square: "-2" would keep the decoded aspect and
      // the "setsar=1" after it would then squash the picture.
      out.push_back(fmt::format("scale=w={}:h={}:flags=bicubic", scale.width, scale.height));
      return;
  }
}

}  // namespace

std::string build_filter_chain(const PresetParams& params, bool is_hdr, bool needs_scale,
                               const SlowPlan& plan) {
  return build_filter_chain(params, is_hdr,
                            PictureScale{.kind = needs_scale ? PictureScale::Kind::kFitTo1080
                                                             : PictureScale::Kind::kNone},
                            plan);
}

std::string build_filter_chain(const PresetParams& params, bool is_hdr, const PictureScale& scale,
                               const SlowPlan& plan, FrameLayout layout) {
  std::vector<std::string> filters;
  // Fields must become frames before the timestamps are stretched and the
  // frame rate is set, or "fps" would pick and drop combed frames.
  if (layout == FrameLayout::kInterlaced) filters.emplace_back(kDeinterlaceFilter);
  if (plan.apply) filters.push_back(fmt::format("setpts={}*PTS", fixed_point(2.0f, 1)));
  filters.push_back(fmt::format("fps={}", plan.fps));
  add_scale(scale, filters);
  filters.emplace_back("setsar=1");
  if (is_hdr) filters.emplace_back(kHdrToSdr);

  ColourDecision colour = decide_colour(params);
  add_eq(params, colour, filters);
  if (colour.tint_mode) add_tint(params, filters);

  if (params.sharpness > kSharpenThreshold) {
    filters.push_back(
        fmt::format("unsharp=5:5:{}:3:3:0.0", fixed_point(std::min(params.sharpness, 1.5f), 3)));
  }
  filters.emplace_back("format=yuv420p");
  return fmt::format("{}", fmt::join(filters, ","));
}

}  // namespace vidora
