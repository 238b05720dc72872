// Test helper: marks a Guarded lock poisoned, as a holder that failed while
// holding it would.
#pragma once

#include <stdexcept>

#include "core/guarded.h"

namespace vidora::testing {

template <typename T>
void poison(Guarded<T>& guarded) {
  try {
    auto access = guarded.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace vidora::testing
