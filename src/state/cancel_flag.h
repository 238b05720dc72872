// The cancel flag of one batch export.
//
// Shared by reference counting between the batch, its workers and the slot
// in AppState from which `cancel_batch_export` raises it. Any thread may
// raise it or read it at any time.
#pragma once

#include <atomic>
#include <memory>

namespace vidora {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

}  // namespace vidora
