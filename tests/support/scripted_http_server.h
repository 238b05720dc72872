// Test helper: an HTTP server on a real loopback socket that plays a script.
//
// The server answers one connection after the other, each with the next
// scripted reply: it reads the request head, writes the reply's parts with
// one send each (a pause between them if asked) and closes the connection. What a reply holds (a
// status line, headers, a body, a break in the middle) is entirely up to the test, so that
// malformed and broken-off answers can be made on demand.
//
// Threads: the server runs on a thread of its own, which `requests` (or the
// destructor) stops and joins; call it from the test's thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/socket.h"

namespace vidora::testing {

/// The parts of one reply, written one after another.
using ScriptedReply = std::vector<std::string>;

class ScriptedHttpServer {
 public:
  /// One reply per connection, in order, with `pause` between two parts of
  /// a reply.
  explicit ScriptedHttpServer(std::vector<ScriptedReply> replies,
                              std::chrono::milliseconds pause = std::chrono::milliseconds(0));
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;
  ~ScriptedHttpServer();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  /// "http://127.0.0.1:{port}{target}"
  [[nodiscard]] std::string url(std::string_view target) const;

  /// Stops the server once the client is done with it (connections it never
  /// made are not waited for) and gives the request heads it received, in
  /// order.
  [[nodiscard]] std::vector<std::string> requests();

 private:
  void stop();

  TcpListener listener_;
  std::uint16_t port_ = 0;
  std::vector<std::string> requests_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

/// Reads until the empty line that ends a request head, or until the peer
/// stops sending; what it read.
std::string read_request_head(TcpStream& stream);

/// A request head split into its parts; header names in lower case.
struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;

  /// The values of every header named `lower_name`, in order.
  [[nodiscard]] std::vector<std::string> values(std::string_view lower_name) const;
};

[[nodiscard]] ReceivedRequest parse_received_request(std::string_view head);

}  // namespace vidora::testing
