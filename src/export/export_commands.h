// The page's two export commands: start a batch, cancel the running one.
//
// Both run on the thread that delivers the page's call and return at once;
// a batch reports only through its events. They hold the cancel-flag slot of
// AppState only to swap or raise the flag. The application handle given to
// `start_batch_export` is borrowed by the batch thread for the batch's
// whole life, so it must live as long as the process (the shell's does).
#pragma once

#include <functional>

#include "core/error.h"
#include "export/export_request.h"
#include "state/app_state.h"
#include "state/event_sink.h"

namespace vidora {

/// Whether an update is being installed. Its installer ends the process,
/// so a batch started then would be cut off, its outputs half written.
using InstallationCheck = std::function<bool()>;

/// Starts a batch on a detached thread of its own and returns without
/// waiting for it. Each video is read from `source_file`: the file the last
/// scan found for it when the record matches that scan's file. First raises
/// the cancel flag of the batch started before (which winds down by itself)
/// and puts a fresh flag for this batch in the slot; when the slot's lock is
/// poisoned the slot is left as it was and the batch still starts, without a
/// way to cancel it. The batch counts as running (`export_running`) from
/// before `installing` is asked until its thread ends. Errors, each with
/// nothing touched: "Nenhum vídeo na fila para exportar." for an empty list,
/// "Aguarde: uma atualização do Vidora está sendo instalada." while
/// `installing` says so; and "Não foi possível iniciar a exportação." when
/// the system refuses the thread.
[[nodiscard]] Expected<void> start_batch_export(const ExportRequest& request, EventSink& app,
                                                AppState& state,
                                                const InstallationCheck& installing);

/// Raises the cancel flag of the batch started last, if any; the flag stays
/// in the slot. Never fails and does not wait.
void cancel_batch_export(AppState& state);

}  // namespace vidora
