#include "shell/desktop/main_loop.h"

#include <glib.h>

#include <memory>
#include <utility>

namespace vidora::desktop {
namespace {

using Work = std::function<void()>;

gboolean run_once(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); }

}  // namespace

void post_to_main_loop(std::function<void()> work) {
  // Idle sources of one priority run in the order they were added, which
  // keeps an answer behind the events that the core sent before it.
  auto owned = std::make_unique<Work>(std::move(work));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, owned.release(), destroy_work);
}

}  // namespace vidora::desktop
