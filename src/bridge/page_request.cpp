/*
 * Parses request lines, builds answer and event messages around JSON text embedded raw, and runs
 * one page call so that it answers through `send`. start_page_call shares `send` between the
 * call's respond and the started work, so whichever thread finishes can answer with the request's
 * id. An unknown command, an exception from the body, or a thread that cannot start each turns
 * into an error message with that id.
 */
#include "bridge/page_request.h"

#include <fmt/format.h>

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/json_writer.h"
#include "core/text.h"

namespace vidora {
namespace {

// Quotes the text as a JSON string and sends it as an ok:false answer.
std::string error_message(std::string_view id_json, std::string_view text) {
  return answer_message(id_json, Answer{false, json_quote(text)});
}

}  // namespace

std::optional<PageRequest> parse_page_request(std::string_view text) {
  // Without exceptions, bad JSON yields a discarded value, which is not an object and so gives
  // nullopt.
  nlohmann::json request = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!request.is_object() || !request.contains("id") || !request["id"].is_number() ||
      !request.contains("cmd") || !request["cmd"].is_string()) {
    return std::nullopt;
  }
  PageRequest result;
  // The id is kept as dumped JSON text so that it is echoed unchanged.
  result.id_json = request["id"].dump();
  result.call.command = request["cmd"].get<std::string>();
  // Without "args" the call keeps its default args.
  if (auto args = request.find("args"); args != request.end()) result.call.args = std::move(*args);
  return result;
}

std::string answer_message(std::string_view id_json, const Answer& answer) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("id").raw(id_json);
  writer.key("ok").boolean(answer.ok);
  // The key is "value" for a success and "error" for a refusal.
  writer.key(answer.ok ? "value" : "error").raw(answer.json);
  writer.end_object();
  return writer.take();
}

std::string event_message(std::string_view name, std::string_view payload_json) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("event").string(name);
  writer.key("payload").raw(payload_json);
  writer.end_object();
  return writer.take();
}

std::string invalid_request_message() {
  return error_message(
      "null", "invalid request line: expected {\"id\":<number>,\"cmd\":<string>,\"args\":{...}}");
}

void start_page_call(PageRequest request, std::function<void(std::string message)> send,
                     const CallStarter& start, const CallHandler& handle) {
  // Shared so that respond and the work closure both keep the sender alive, whichever outlives the
  // other.
  auto shared_send = std::make_shared<std::function<void(std::string)>>(std::move(send));
  std::string id_json = std::move(request.id_json);
  request.call.respond = [shared_send, id_json](Answer answer) {
    (*shared_send)(answer_message(id_json, answer));
  };
  auto started = start([call = std::move(request.call), id_json, handle, shared_send]() mutable {
    try {
      // The name is copied before the call is moved into handle, for the unknown-command text.
      std::string name = call.command;
      if (!handle(std::move(call))) {
        (*shared_send)(error_message(id_json, fmt::format("unknown command `{}`", name)));
      }
    } catch (const std::exception& error) {
      // A body that throws has not answered yet: it answers only on return.
      (*shared_send)(error_message(id_json, error.what()));
    }
  });
  // The work never started, so the answer is sent here, on the caller's thread.
  if (!started) {
    (*shared_send)(error_message(
        id_json, fmt::format("cannot start a thread for this call: {}", started.error())));
  }
}

}  // namespace vidora
