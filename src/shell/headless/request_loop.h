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

#include <istream>

#include "bridge/page_request.h"
#include "shell/headless/line_writer.h"

namespace vidora::headless {

/// Reads request lines from `in` until its end and starts one call for each.
/// Blank lines are skipped; a line that is not a request is answered with
/// "id":null; a call that cannot be started is answered with its id and
/// ok false, and reading goes on.
void serve_requests(std::istream& in, LineSink& out, const CallStarter& start,
                    const CallHandler& handle);

}  // namespace vidora::headless
