// One call of the page, as a shell hands it to the dispatcher.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace vidora {

/// A command's answer: `json` is the value (ok) or the error (not ok) as
/// JSON text, exactly as the core's writers produced it.
struct Answer {
  bool ok = false;
  std::string json;
};

struct Call {
  std::string command;
  /// The argument object; members a command does not take are ignored.
  nlohmann::json args = nlohmann::json::object();
  /// Takes exactly one answer. May be called from any thread.
  std::function<void(Answer)> respond;
};

}  // namespace vidora
