#include "export/export_commands.h"

#include <memory>
#include <utility>
#include <vector>

#include "export/batch_export.h"
#include "export/running_batches.h"
#include "platform/detached_thread.h"

namespace vidora {

Expected<void> start_batch_export(const ExportRequest& request, EventSink& app, AppState& state,
                                  const InstallationCheck& installing) {
  if (request.videos.empty()) return fail("Nenhum vídeo na fila para exportar.");
  // Counted before the installation is asked about, as the installer takes
  // its flag before it asks about batches: of the two starting together, at
  // least one refuses.
  RunningBatchMark running;
  if (installing()) return fail("Aguarde: uma atualização do Vidora está sendo instalada.");

  auto cancel_flag = std::make_shared<CancelSignal>();
  {
    auto slot = state.batch_cancel.lock();
    if (!slot.poisoned()) {
      // The earlier batch stops at its workers' next check; it is not waited for.
      if (*slot) (*slot)->raise();
      *slot = cancel_flag;
    }
  }
  // The files are settled now, so a scan made while the batch runs does not
  // change what it reads.
  std::vector<std::filesystem::path> sources;
  sources.reserve(request.videos.size());
  for (const VideoItem& video : request.videos) sources.push_back(source_file(state, video));
  // Detached: the batch lives on its own and reports through events; only
  // its cancel flag stays behind, in the slot. Closing the window ends it
  // with the process.
  auto started =
      start_detached_thread([&app, request, cancel_flag, tools = state.media_tools,
                             sources = std::move(sources), running = std::move(running)]() mutable {
        batch_export_thread(app, std::move(request), std::move(cancel_flag), std::move(tools),
                            std::move(sources), std::move(running));
      });
  if (!started) return fail("Não foi possível iniciar a exportação.");
  return {};
}

void cancel_batch_export(AppState& state) {
  auto slot = state.batch_cancel.lock();
  if (!slot.poisoned() && *slot) (*slot)->raise();
}

}  // namespace vidora
