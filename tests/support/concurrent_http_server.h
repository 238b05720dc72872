// Test helper: an HTTP server on a real loopback socket that serves every
// connection at once, each on a thread of its own, all in one way: it holds
// each request until the test releases them and then sends one reply, it
// answers with a body that never ends, or it sends a reply and then nothing
// more until released.
//
// What the scripted server (scripted_http_server.h) cannot show: clients
// that run side by side, each waiting on a server that keeps them, and a
// client that must stop reading or waiting by itself.
//
// Threads: every member may be called from any thread. The destructor
// releases whatever is held, stops the server and joins its threads; a body
// without end stops once its client goes away.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/socket.h"

namespace vidora::testing {

enum class Serving {
  kInvalid,
  /// Every request waits until release(), then gets the reply and the
  /// connection closes.
  kHeldUntilReleased,
  /// Every request gets a 200 head without a length and then a body that
  /// goes on until the client closes the connection.
  kWithoutEnd,
  /// Every request gets the reply at once; the connection then stays open
  /// and silent until release(), as that of a server that stalled.
  kSilentAfterReply,
};

class ConcurrentHttpServer {
 public:
  /// `reply` is the whole answer of kHeldUntilReleased, what comes before
  /// the silence of kSilentAfterReply, and unused by kWithoutEnd.
  explicit ConcurrentHttpServer(Serving serving, std::string reply = {});
  ConcurrentHttpServer(const ConcurrentHttpServer&) = delete;
  ConcurrentHttpServer& operator=(const ConcurrentHttpServer&) = delete;
  ~ConcurrentHttpServer();

  /// "http://127.0.0.1:{port}{target}"
  [[nodiscard]] std::string url(std::string_view target) const;

  /// Waits until `count` request heads have arrived, for at most `limit`;
  /// false when fewer came.
  [[nodiscard]] bool wait_for_requests(std::size_t count,
                                       std::chrono::seconds limit = std::chrono::seconds(30));
  [[nodiscard]] std::size_t request_count();

  /// Lets every held request, and every later one, have its reply.
  void release();

 private:
  void accept_loop();
  void serve(TcpStream stream);

  const Serving serving_;
  const std::string reply_;
  TcpListener listener_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t requests_ = 0;         // guarded by mutex_
  bool released_ = false;            // guarded by mutex_
  bool stopping_ = false;            // guarded by mutex_
  std::vector<std::thread> served_;  // guarded by mutex_
  std::thread acceptor_;
};

}  // namespace vidora::testing
