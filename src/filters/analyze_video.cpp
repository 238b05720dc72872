#include "filters/analyze_video.h"

#include <optional>

#include "filters/exposure.h"

namespace vidora {

Expected<AnalysisResult> analyze_video(const std::string& id, AppState& state) {
  std::optional<VideoItem> video;
  {
    auto videos = state.scanned_videos.lock();
    if (videos.poisoned()) return fail("Erro interno de estado.");
    auto found = videos->find(id);
    if (found == videos->end()) return fail("Vídeo não encontrado.");
    video = found->second;
  }
  // The copy is analysed without the lock: ffmpeg takes a while, and a new
  // scan must be able to replace the list meanwhile. The file is the one the
  // scan found, which the record's path text may not name.
  return analyze_exposure(*video, source_file(state, *video), state.media_tools);
}

}  // namespace vidora
