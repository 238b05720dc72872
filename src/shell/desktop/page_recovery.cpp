#include "shell/desktop/page_recovery.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "startup/startup.h"

namespace vidora::desktop {
namespace {

// A process that is killed now and then (by the memory killer, say) is
// replaced; three deaths within a minute point at a fault that a new one
// would meet again.
constexpr std::size_t kCrashLimit = 3;
constexpr std::chrono::seconds kCrashPeriod{60};

constexpr const char* kWindowFailure = "A janela do Vidora parou";

std::string_view describe_termination(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was terminated";
  }
  return "it ended";
}

std::string repeated_crash_report(WebKitWebProcessTerminationReason reason) {
  return startup_failure_report(
      {kWindowFailure,
       fmt::format("the page's web process ended {} times within {} s, the last time because {}",
                   kCrashLimit, kCrashPeriod.count(), describe_termination(reason))});
}

}  // namespace

PageRecovery::PageRecovery(WebKitWebView* view, std::string page_url)
    : view_(view), page_url_(std::move(page_url)), crashes_(kCrashLimit, kCrashPeriod) {
  handler_ = g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

PageRecovery::~PageRecovery() { g_signal_handler_disconnect(view_, handler_); }

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                 gpointer self) {
  auto* recovery = static_cast<PageRecovery*>(self);
  if (recovery->crashes_.gives_up_at(WebProcessCrashes::Clock::now())) {
    std::fprintf(stderr, "%s\n", repeated_crash_report(reason).c_str());
    // As when the window is closed: running batches and encoders end with
    // the process, and nothing their threads still use is torn down.
    std::_Exit(kStartupFailureExitStatus);
  }
  std::fprintf(stderr, "Vidora: the page's web process ended (%s); loading the page again\n",
               describe_termination(reason).data());
  // The start address, not a reload of whatever the view last showed: the
  // page is one document and always starts afresh.
  webkit_web_view_load_uri(recovery->view_, recovery->page_url_.c_str());
}

}  // namespace vidora::desktop
