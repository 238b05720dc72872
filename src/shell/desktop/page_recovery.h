// Keeps the window's page alive when its web process dies.
//
// The web process paints the page and runs its script, nothing more: the
// core, a scan and a running batch live in this process and go on without
// it. So when it ends unexpectedly (a crash in a graphics driver, the
// system's memory killer) the page is loaded again into the same view; the
// page starts from its home view and picks up what the core sends from then
// on ("batch-done" takes it to the summary from any view). Events sent
// while the page reloads are lost. Only a web process that keeps dying ends
// the program, with a report on standard error and the start-up failures'
// exit status.
//
// Main thread only. Construct after the view exists; the recovery must not
// outlive the view.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/desktop/web_process_crashes.h"

namespace vidora::desktop {

class PageRecovery {
 public:
  /// Loads `page_url` into `view` again whenever its web process ends.
  PageRecovery(WebKitWebView* view, std::string page_url);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

 private:
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);

  WebKitWebView* view_;
  std::string page_url_;
  WebProcessCrashes crashes_;
  gulong handler_ = 0;
};

}  // namespace vidora::desktop
