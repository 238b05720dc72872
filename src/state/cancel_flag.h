// The cancel flag of one batch export.
//
// Shared by reference counting between the batch, its workers and the slot
// in AppState from which `cancel_batch_export` raises it. Any thread may
// raise it or read it at any time. It is raised once and never lowered.
//
// Reading the flag is enough between jobs. A run that may wait on something
// for ever (a child reading a source that never delivers, and so printing
// nothing) registers a std::stop_callback on `token()` instead: the callback
// runs on the raising thread at the moment of the raise, or at once when the
// flag was already raised.
#pragma once

#include <memory>
#include <stop_token>

namespace vidora {

class CancelSignal {
 public:
  void raise() { source_.request_stop(); }
  [[nodiscard]] bool raised() const { return source_.stop_requested(); }
  [[nodiscard]] std::stop_token token() const { return source_.get_token(); }

 private:
  std::stop_source source_;
};

using CancelFlag = std::shared_ptr<CancelSignal>;

}  // namespace vidora
