// Getting work onto the GTK main thread.
//
// Worker threads never touch GTK or the web view: whatever they have for the
// window (an answer, an event) they post here, and it runs on the main
// thread in the order it was posted.
#pragma once

#include <functional>

namespace vidora::desktop {

/// Queues `work` to run on the thread of the default main loop. Safe to call
/// from any thread, the main thread included (the work then runs on a later
/// loop iteration, never inside this call).
void post_to_main_loop(std::function<void()> work);

}  // namespace vidora::desktop
