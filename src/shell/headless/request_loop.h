// The serving loop of the headless shell: request lines in, one started call
// per request, answers out.
//
// Threading: serve_requests runs on the thread that reads the input and
// returns at its end. It never writes output itself: every line it makes (a
// refused request, a call that could not be started) is pushed to the
// LineSink, so reading never waits for a client that does not read. Each call
// runs wherever the CallStarter puts it and pushes its own answer.
//
// Ownership: the loop copies the handler into every call it starts; `out`
// is used by reference and must outlive every call.
#pragma once

#include <expected>
#include <functional>
#include <istream>
#include <string>

#include "bridge/call.h"
#include "shell/headless/line_writer.h"

namespace vidora::headless {

/// Starts `work` so that it runs by itself; the system's text when it cannot.
using CallStarter = std::function<std::expected<void, std::string>(std::function<void()> work)>;

/// Hands one call to the dispatcher: true when the command exists (it then
/// answers through call.respond), false, without answering, when it does not.
using CallHandler = std::function<bool(Call call)>;

/// Reads request lines from `in` until its end and starts one call for each.
/// Blank lines are skipped; a line that is not a request is answered with
/// "id":null; a call that cannot be started is answered with its id and
/// ok false, and reading goes on.
void serve_requests(std::istream& in, LineSink& out, const CallStarter& start,
                    const CallHandler& handle);

/// The starter of the shell: a thread of its own per call, detached because
/// a call ends by itself or with the process.
[[nodiscard]] std::expected<void, std::string> start_detached_thread(std::function<void()> work);

}  // namespace vidora::headless
