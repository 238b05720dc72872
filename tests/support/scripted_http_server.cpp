/*
 * Runs a scripted HTTP server on its own thread and parses the request heads it captured. The
 * constructor binds and reads the port on the test's thread. The worker then accepts one
 * connection per scripted reply, stores its head in requests_ and writes the parts; the stream
 * closes at the end of each pass. requests() and the destructor both go through stop, which sets
 * stopping_, wakes a blocked accept with a connection of its own and joins, so requests_ is read
 * only after the worker is done.
 */
#include "scripted_http_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cctype>
#include <stdexcept>
#include <thread>

namespace vidora::testing {

std::string read_request_head(TcpStream& stream) {
  std::string head;
  char buffer[4096];
  // Stops at the blank line, at end of stream or on a read error; bytes after the blank line that
  // came in the same read stay in head.
  while (head.find("\r\n\r\n") == std::string::npos) {
    auto count = stream.read(buffer, sizeof buffer);
    if (!count || *count == 0) break;
    head.append(buffer, *count);
  }
  return head;
}

namespace {

TcpListener bound_listener() {
  auto listener = TcpListener::bind_loopback(0);
  if (!listener) throw std::runtime_error("bind: " + listener.error().text());
  return std::move(*listener);
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer(std::vector<ScriptedReply> replies,
                                       std::chrono::milliseconds pause)
    : listener_(bound_listener()) {
  auto port = listener_.local_port();
  if (!port) throw std::runtime_error("local port: " + port.error().text());
  port_ = *port;
  thread_ = std::thread([this, replies = std::move(replies), pause] {
    for (const ScriptedReply& reply : replies) {
      auto stream = listener_.accept();
      // stopping_ is checked after accept returns, so the wake-up connection from stop ends the
      // loop instead of being served as a request.
      if (!stream || stopping_) return;
      requests_.push_back(read_request_head(*stream));
      // A client that gave up early makes later sends fail; the script
      // goes on regardless, as a real server would not know either.
      for (std::size_t i = 0; i < reply.size(); ++i) {
        // The pause falls only between parts, so a one-part reply is written without delay.
        if (i > 0) std::this_thread::sleep_for(pause);
        (void)stream->write_all(reply[i]);
      }
    }
  });
}

ScriptedHttpServer::~ScriptedHttpServer() { stop(); }

std::string ScriptedHttpServer::url(std::string_view target) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, target);
}

std::vector<std::string> ScriptedHttpServer::requests() {
  stop();
  return requests_;
}

void ScriptedHttpServer::stop() {
  // A second call, as from requests() followed by the destructor, finds the thread already joined
  // and returns.
  if (!thread_.joinable()) return;
  stopping_ = true;
  // Wakes the thread when it still waits for a connection the client never
  // made; once it has served its whole script the connection just sits in
  // the listener's queue.
  auto wake = connect_loopback(port_);
  thread_.join();
}

std::vector<std::string> ReceivedRequest::values(std::string_view lower_name) const {
  std::vector<std::string> found;
  for (const auto& [name, value] : headers) {
    if (name == lower_name) found.push_back(value);
  }
  return found;
}

ReceivedRequest parse_received_request(std::string_view head) {
  ReceivedRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view request_line = head.substr(0, line_end);
  std::size_t first_space = request_line.find(' ');
  std::size_t last_space = request_line.rfind(' ');
  // With a single space both finds agree and the line fails; "GET / HTTP/1.1" gives method GET,
  // target "/" and version HTTP/1.1.
  if (first_space == std::string_view::npos || last_space == first_space) {
    ADD_FAILURE() << "not a request line: " << request_line;
    return request;
  }
  request.method = request_line.substr(0, first_space);
  request.target = request_line.substr(first_space + 1, last_space - first_space - 1);
  request.version = request_line.substr(last_space + 1);
  while (line_end != std::string_view::npos) {
    // Each pass starts after the previous \r\n; the empty line ending the head stops the loop, as
    // does a last line with no line end.
    std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    std::string_view line = head.substr(start, line_end - start);
    if (line.empty()) break;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      ADD_FAILURE() << "not a header line: " << line;
      continue;
    }
    std::string name(line.substr(0, colon));
    // Names are lower-cased so values() can match them with a plain comparison; values keep their
    // case, with spaces trimmed at both ends.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    request.headers.emplace_back(std::move(name), std::string(value));
  }
  return request;
}

}  // namespace vidora::testing
