#include "shell/headless/json_lines.h"

#include "core/json_writer.h"

namespace vidora::headless {

std::string answer_line(std::string_view id_json, const Answer& answer) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("id").raw(id_json);
  writer.key("ok").boolean(answer.ok);
  writer.key(answer.ok ? "value" : "error").raw(answer.json);
  writer.end_object();
  return writer.take();
}

std::string event_line(std::string_view name, std::string_view payload_json) {
  JsonWriter writer;
  writer.begin_object();
  writer.key("event").string(name);
  writer.key("payload").raw(payload_json);
  writer.end_object();
  return writer.take();
}

bool HeadlessApp::send_event(std::string_view name, std::string payload_json) {
  out_.push(event_line(name, payload_json));
  return true;
}

}  // namespace vidora::headless
