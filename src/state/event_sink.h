// Where the core sends its events: the page, through whichever shell runs.
//
// The lower layers need nothing else of the shell, so they see it through
// this one method; the full application handle (package information, task
// runtime) belongs to the command bridge.
//
// Thread safety: `emit` may be called from any thread; implementations
// must allow that.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vidora {

class EventSink {
 public:
  EventSink() = default;
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;
  virtual ~EventSink() = default;

  /// Sends the event `name` with `payload_json` (JSON text; empty for an
  /// event without payload, which travels as null). False when it could not
  /// be sent; callers ignore that.
  bool emit(std::string_view name, std::string payload_json) {
    if (payload_json.empty()) payload_json = "null";
    return send_event(name, std::move(payload_json));
  }

 protected:
  /// The shell's own delivery; `payload_json` is never empty.
  virtual bool send_event(std::string_view name, std::string payload_json) = 0;
};

}  // namespace vidora
