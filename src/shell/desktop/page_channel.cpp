/*
 * Carries requests from one web view's page to the core, and answers and events back to it, with a
 * generation counter deciding which page a message may still reach. attach connects the script
 * message handler and the view's load and process-end signals. Each message that passes the origin
 * check is parsed and routed three ways: to the application handler on a call thread, to the shell
 * handler, or to an immediate refusal. Every answer and event ends in deliver on the main thread,
 * which drops it when a commit or a web process end has raised the generation since.
 */
#include "shell/desktop/page_channel.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/json_writer.h"
#include "shell/desktop/app_context.h"
#include "shell/desktop/call_router.h"
#include "shell/desktop/main_loop.h"

namespace vidora::desktop {
namespace {

// The page side of the channel, defined by core-bridge.js.
constexpr const char* kReceive = "window.__vidoraShell.receive(message)";

// Messages come only from the program's own page; the scripts are injected
// into nothing else, and navigation never leaves it, but a frame or a page
// that got there anyway must not reach the core.
bool shows_own_page(WebKitWebView* view) {
  // A view that shows nothing yet has a null URI and counts as foreign. The trailing slash keeps
  // out any origin that only begins with the same text.
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && std::string_view(uri).starts_with(std::string(kPageOrigin) + "/");
}

}  // namespace

PageChannel::PageChannel(WebKitWebView* view, std::string window_label, CallHandler application,
                         ShellHandler shell)
    : view_(view),
      window_label_(std::move(window_label)),
      application_(std::move(application)),
      shell_(std::move(shell)) {}

void PageChannel::attach(WebKitUserContentManager* manager) {
  // The detail after "::" has to match the name registered next, or the page's messages never
  // arrive here.
  g_signal_connect(manager, "script-message-received::vidora", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(manager, "vidora");
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

void PageChannel::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                    gpointer self) {
  auto* channel = static_cast<PageChannel*>(self);
  // This is checked for each message rather than once, since the view may have navigated since
  // attach.
  if (!shows_own_page(channel->view_)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only strings are taken: the page sends its JSON already serialized, and any other value is
  // dropped without an answer.
  if (!jsc_value_is_string(value)) return;
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
  channel->take_message(text.get());
}

void PageChannel::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Only the commit replaces the page; earlier load events leave the old page in place, still able
  // to take answers.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageChannel*>(self)->forget_page();
}

// The page died with its process: until a new one commits, answers and
// events have nowhere to go.
void PageChannel::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                            gpointer self) {
  static_cast<PageChannel*>(self)->forget_page();
}

void PageChannel::forget_page() {
  // Answers already under way keep the generation they were made for, so raising it is enough for
  // deliver to drop them. Subscriptions go because the new page must listen again.
  ++generation_;
  subscriptions_.clear();
}

void PageChannel::take_message(std::string_view text) {
  std::optional<PageRequest> request = parse_page_request(text);
  if (!request) {
    // With no parsed request there is no id to answer to, so the current page gets a message built
    // from nothing in the request.
    deliver(generation_, invalid_request_message());
    return;
  }
  switch (route_call(request->call.command, window_label_)) {
    case CallRoute::kApplication:
      // The sender is bound to the asking page's generation, so an answer finishing after a reload
      // is dropped rather than shown to the new page.
      start_page_call(
          std::move(*request), sender(generation_),
          [this](auto work) { return call_threads_.start(std::move(work)); }, application_);
      return;
    case CallRoute::kShell: {
      auto send = sender(generation_);
      // The shell may answer long after this returns, as a dialog does. The captured sender still
      // posts through the main loop with the asking page's generation.
      request->call.respond = [send, id_json = request->id_json](Answer answer) {
        send(answer_message(id_json, answer));
      };
      shell_(std::move(request->call));
      return;
    }
    case CallRoute::kRefused:
    case CallRoute::kInvalid:
      // Refused and invalid commands reach neither handler; they get a failed answer at once,
      // under the request's own id.
      deliver(generation_,
              answer_message(
                  request->id_json,
                  Answer{false, json_quote(refusal_text(request->call.command, window_label_))}));
      return;
  }
}

void PageChannel::send_event(std::string_view name, std::string payload_json) {
  // The name and payload are copied into the task because the caller may be on any thread. A
  // string_view is not sure to live until the main loop runs the task.
  post_to_main_loop([this, name = std::string(name), payload = std::move(payload_json)] {
    // The subscription is checked when the task runs, not when it is posted, so an event posted
    // just before a reload is dropped unless the new page has subscribed.
    if (subscriptions_.contains(name)) deliver(generation_, event_message(name, payload));
  });
}

void PageChannel::subscribe(std::string name) { subscriptions_.insert(std::move(name)); }

std::function<void(std::string)> PageChannel::sender(std::uint64_t generation) {
  return [this, generation](std::string message) {
    // Posting keeps the reads of generation_ and every call into the view on the main thread, even
    // when a worker thread answers.
    post_to_main_loop(
        [this, generation, message = std::move(message)] { deliver(generation, message); });
  };
}

void PageChannel::deliver(std::uint64_t generation, const std::string& message) {
  // A message for an earlier generation was meant for a page that is gone.
  if (generation != generation_) return;
  // The message travels as an argument, never spliced into script text.
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // Invalid UTF-8 is replaced rather than rejected, because a GVariant string of type "s" must be
  // valid UTF-8.
  std::unique_ptr<char, decltype(&g_free)> valid(g_utf8_make_valid(message.c_str(), -1), g_free);
  g_variant_dict_insert(&arguments, "message", "s", valid.get());
  // The dictionary becomes the function's arguments, so "message" is bound as a variable inside
  // kReceive. No result callback is given, so nothing the page does with it is reported back.
  webkit_web_view_call_async_javascript_function(view_, kReceive, -1,
                                                 g_variant_dict_end(&arguments), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

}  // namespace vidora::desktop
