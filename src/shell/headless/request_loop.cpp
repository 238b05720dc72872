#include "shell/headless/request_loop.h"

#include <fmt/format.h>

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/json_writer.h"
#include "core/text.h"
#include "shell/headless/json_lines.h"

namespace vidora::headless {
namespace {

struct Request {
  std::string id_json;
  Call call;
};

std::optional<Request> read_request(const std::string& line) {
  nlohmann::json request = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!request.is_object() || !request.contains("id") || !request["id"].is_number() ||
      !request.contains("cmd") || !request["cmd"].is_string()) {
    return std::nullopt;
  }
  Request result;
  result.id_json = request["id"].dump();
  result.call.command = request["cmd"].get<std::string>();
  if (auto args = request.find("args"); args != request.end()) result.call.args = std::move(*args);
  return result;
}

void push_error(LineSink& out, std::string_view id_json, std::string_view text) {
  out.push(answer_line(id_json, Answer{false, json_quote(text)}));
}

// Runs on the call's own thread.
void run_call(Call call, const std::string& id_json, const CallHandler& handle, LineSink& out) {
  try {
    std::string name = call.command;
    if (!handle(std::move(call))) {
      push_error(out, id_json, fmt::format("unknown command `{}`", name));
    }
  } catch (const std::exception& error) {
    // A body that throws has not answered yet: it answers only on return.
    push_error(out, id_json, error.what());
  }
}

void serve_line(const std::string& line, LineSink& out, const CallStarter& start,
                const CallHandler& handle) {
  std::optional<Request> request = read_request(line);
  if (!request) {
    push_error(out, "null",
               "invalid request line: expected {\"id\":<number>,\"cmd\":<string>,\"args\":{...}}");
    return;
  }
  std::string id_json = std::move(request->id_json);
  request->call.respond = [&out, id_json](Answer answer) {
    out.push(answer_line(id_json, answer));
  };
  auto started = start([call = std::move(request->call), id_json, handle, &out]() mutable {
    run_call(std::move(call), id_json, handle, out);
  });
  if (!started) {
    push_error(out, id_json,
               fmt::format("cannot start a thread for this call: {}", started.error()));
  }
}

}  // namespace

void serve_requests(std::istream& in, LineSink& out, const CallStarter& start,
                    const CallHandler& handle) {
  std::string line;
  while (std::getline(in, line)) {
    if (trim(line).empty()) continue;
    try {
      serve_line(line, out, start, handle);
    } catch (const std::exception& error) {
      push_error(out, "null", error.what());
    }
  }
}

std::expected<void, std::string> start_detached_thread(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
}

}  // namespace vidora::headless
