// The texts a batch shows in every progress event: the encoder label and
// the stage line. Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/encoder.h"
#include "export/export_request.h"
#include "records/video_item.h"

namespace vidora {

/// The family's label, followed by " · {workers}× paralelo" when two or more
/// workers encode at once.
[[nodiscard]] std::string batch_encoder_label(EncoderKind kind, unsigned workers);

/// How many of `videos` get slow motion: the test of the slow-motion plan.
[[nodiscard]] std::size_t slow_motion_count(const std::vector<VideoItem>& videos, bool slow_all);

/// "Leve", "Médio" or "Alto".
[[nodiscard]] std::string_view size_mode_label(FileSizeMode mode);

/// "Modo Turbo GPU + CPU · {workers} vídeo(s) simultâneo(s) · 1080p · sem
/// áudio{slow part} · {size label}"; the slow part, only when `slow_all` is
/// set, is " · slow-motion 50% em {slow count} de {videos}". The same text
/// whatever the encoder.
[[nodiscard]] std::string batch_stage_text(unsigned workers, const std::vector<VideoItem>& videos,
                                           bool slow_all, FileSizeMode size_mode);

}  // namespace vidora
