// Ownership of GObject references.
#pragma once

#include <glib-object.h>

#include <memory>

namespace vidora::desktop {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

/// Holds one reference to a GObject and drops it when it goes.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

/// Takes over a reference the caller already owns (a "transfer full" result).
template <typename T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}

}  // namespace vidora::desktop
