// The page's requests and the core's answers and events, as JSON messages:
// the one wire form every shell speaks to its page or its client.
//
//   request:  {"id":<number>,"cmd":"<name>","args":{...}}   (args optional)
//   answer:   {"id":<number>,"ok":true,"value":<json>}
//             {"id":<number>,"ok":false,"error":<json>}
//   event:    {"event":"<name>","payload":<json>}
//
// Values and payloads are the core's JSON text embedded unchanged. The
// builders and the parser are pure; start_page_call runs the call wherever
// its starter puts it and sends exactly one answer through `send`, which may
// then be called from any thread.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"

namespace vidora {

struct PageRequest {
  /// The request's id as JSON text, echoed in its answer.
  std::string id_json;
  Call call;
};

/// The request in `text`, or nothing when it is not one (not JSON, no
/// numeric id, no string cmd). A missing args stands for an empty object.
[[nodiscard]] std::optional<PageRequest> parse_page_request(std::string_view text);

[[nodiscard]] std::string answer_message(std::string_view id_json, const Answer& answer);
[[nodiscard]] std::string event_message(std::string_view name, std::string_view payload_json);
/// The answer to a message that is no request, which has no id to echo.
[[nodiscard]] std::string invalid_request_message();

/// Starts `work` so that it runs by itself; the system's text when it cannot.
using CallStarter = std::function<std::expected<void, std::string>(std::function<void()> work)>;

/// Hands one call to the dispatcher: true when the command exists (it then
/// answers through call.respond), false, without answering, when it does not.
using CallHandler = std::function<bool(Call call)>;

/// Runs `request` through `handle` on what `start` starts and sends its one
/// answer message through `send`: the command's own, "unknown command" when
/// the handler does not know it, the text of an exception its body threw, or,
/// at once, why its thread could not start.
void start_page_call(PageRequest request, std::function<void(std::string message)> send,
                     const CallStarter& start, const CallHandler& handle);

}  // namespace vidora
