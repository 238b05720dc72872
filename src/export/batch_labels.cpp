/*
 * Builds the texts a batch shows in its progress events: the encoder label with a parallel suffix,
 * the number of videos the slow-motion plan would slow, the size-mode label, and the stage line
 * that combines worker count, slow-motion share and size label.
 */
#include "export/batch_labels.h"

#include <fmt/format.h>

#include <algorithm>

#include "slow/slow_plan.h"

namespace vidora {

std::string batch_encoder_label(EncoderKind kind, unsigned workers) {
  // Zero or one worker gives the bare family label; two workers give, for example, "CPU otimizada
  // (x264) · 2× paralelo".
  if (workers < 2) return std::string(encoder_label(kind));
  return fmt::format("{} · {}× paralelo", encoder_label(kind), workers);
}

// Runs the slow-motion plan on each video and counts those whose plan sets `apply`.
std::size_t slow_motion_count(const std::vector<VideoItem>& videos, bool slow_all) {
  return static_cast<std::size_t>(
      std::count_if(videos.begin(), videos.end(),
                    [&](const auto& video) { return plan_slow_motion(video, slow_all).apply; }));
}

std::string_view size_mode_label(FileSizeMode mode) {
  switch (mode) {
    case FileSizeMode::kLight:
      return "Leve";
    case FileSizeMode::kHigh:
      return "Alto";
    // kMedium, and any value outside the three named cases, falls through to "Médio".
    case FileSizeMode::kMedium:
      break;
  }
  return "Médio";
}

std::string batch_stage_text(unsigned workers, const std::vector<VideoItem>& videos, bool slow_all,
                             FileSizeMode size_mode) {
  std::string slow_part;
  // The slow part appears whenever slow_all is set, even when no video qualifies, as in " ·
  // slow-motion 50% em 0 de 1".
  if (slow_all) {
    slow_part = fmt::format(" · slow-motion 50% em {} de {}", slow_motion_count(videos, slow_all),
                            videos.size());
  }
  return fmt::format("Modo Turbo GPU + CPU · {} vídeo(s) simultâneo(s) · 1080p · sem áudio{} · {}",
                     workers, slow_part, size_mode_label(size_mode));
}

}  // namespace vidora
