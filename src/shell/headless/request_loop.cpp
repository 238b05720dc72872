/*
 * Reads request lines until input ends, skips blank ones, answers unparsable ones at once, and
 * hands each parsed request to start_page_call, which starts it through the CallStarter and pushes
 * its answer to the sink.
 */
#include "shell/headless/request_loop.h"

#include <exception>
#include <string>

#include "core/json_writer.h"
#include "core/text.h"

namespace vidora::headless {

void serve_requests(std::istream& in, LineSink& out, const CallStarter& start,
                    const CallHandler& handle) {
  std::string line;
  while (std::getline(in, line)) {
    if (trim(line).empty()) continue;
    try {
      std::optional<PageRequest> request = parse_page_request(line);
      if (!request) {
        out.push(invalid_request_message());
        continue;
      }
      start_page_call(
          std::move(*request), [&out](std::string message) { out.push(std::move(message)); }, start,
          handle);
    } catch (const std::exception& error) {
      // A throw while parsing or starting has no request id at hand here, so its answer carries id
      // null.
      out.push(answer_message("null", Answer{false, json_quote(error.what())}));
    }
  }
}

}  // namespace vidora::headless
