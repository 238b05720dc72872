// Test helpers: mark a lock poisoned, as a holder that failed while holding
// it would. They take the same path as a real failure (an exception leaves
// the critical section), so no production class carries a poisoning hook.
#pragma once

#include <stdexcept>

#include "core/guarded.h"
#include "state/media_registry.h"

namespace vidora::testing {

template <typename T>
void poison(Guarded<T>& guarded) {
  try {
    auto access = guarded.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

// The registry keeps its lock private; this accessor, its friend, is the one
// way in, and only tests include it.
struct MediaRegistryAccess {
  static auto& entries(MediaRegistry& registry) { return registry.entries_; }
};

inline void poison(MediaRegistry& registry) { poison(MediaRegistryAccess::entries(registry)); }

}  // namespace vidora::testing
