// The two-way channel between the core and the page of one web view.
//
// Down from the page come JSON requests on the script message channel
// "vidora"; each is routed (call_router.h): application commands run on a
// worker thread of their own through the dispatcher, granted shell commands
// run on the main thread, everything else is refused at once. Up to the page
// go the answers and the events it listens to, always from the main thread
// and in the order they were posted.
//
// Threading: construct, attach and subscribe on the main thread;
// send_event and the answer senders may be used from any thread.
// Lifetime: the channel must outlive every call it started. The shell makes
// one for its window and never destroys it (the process ends with the
// window), so worker threads may hold it until then.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "bridge/call_threads.h"
#include "bridge/page_request.h"

namespace vidora::desktop {

class PageChannel {
 public:
  /// Runs one granted shell command on the main thread; it answers through
  /// call.respond, at once or later (a dialog answers when it closes).
  using ShellHandler = std::function<void(Call call)>;

  PageChannel(WebKitWebView* view, std::string window_label, CallHandler application,
              ShellHandler shell);
  PageChannel(const PageChannel&) = delete;
  PageChannel& operator=(const PageChannel&) = delete;

  /// Starts taking the page's messages from `manager`, the web view's.
  void attach(WebKitUserContentManager* manager);

  /// Sends the event to the page when the page listens to `name`; dropped
  /// otherwise, and never replayed.
  void send_event(std::string_view name, std::string payload_json);

  /// From now until the page is replaced, events named `name` reach it.
  void subscribe(std::string name);

  [[nodiscard]] const std::string& window_label() const { return window_label_; }

 private:
  static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  /// Drops the answers and subscriptions of the page shown so far.
  void forget_page();

  void take_message(std::string_view text);
  /// Posts `message` for the page load `generation` from any thread.
  [[nodiscard]] std::function<void(std::string)> sender(std::uint64_t generation);
  /// Hands `message` to the page's receive(), unless the page it was meant
  /// for has been replaced since.
  void deliver(std::uint64_t generation, const std::string& message);

  WebKitWebView* view_;  // owned by the window, which outlives the channel's use
  std::string window_label_;
  CallHandler application_;
  ShellHandler shell_;
  CallThreads call_threads_;

  // Main thread only. A new page load (a reload included) and the end of
  // the web process start a new generation: answers meant for the old page
  // and its subscriptions go.
  std::uint64_t generation_ = 0;
  std::set<std::string, std::less<>> subscriptions_;
};

}  // namespace vidora::desktop
