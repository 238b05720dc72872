#include "export/running_batches.h"

namespace vidora {

RunningBatches& process_running_batches() {
  // One of the two process-wide flags of the program; nothing else is global.
  static RunningBatches batches;
  return batches;
}

bool export_running() { return process_running_batches().any(); }

}  // namespace vidora
