// Test helper: a media server on a real loopback socket.
//
// Each RunningMediaServer binds 127.0.0.1:0 and runs media_accept_loop on a
// detached thread, as start-up does; the thread never ends, which is fine in
// a test process. The registry may be filled from the test's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/socket.h"
#include "state/media_registry.h"

namespace vidora::testing {

/// What a reset by the peer means to a reading test. A server that closes
/// with request bytes it never read resets the connection after its reply.
enum class PeerReset { kInvalid, kFailsTheTest, kEndsTheReply };

class RunningMediaServer {
 public:
  explicit RunningMediaServer(std::vector<std::string> page_origins = {});

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] MediaRegistry& registry() { return *registry_; }
  /// A further handle to the registry, for an AppState that shares it.
  [[nodiscard]] std::shared_ptr<MediaRegistry> registry_handle() const { return registry_; }
  /// "Host: 127.0.0.1:{port}\r\n"
  [[nodiscard]] std::string host_line() const;

  /// A new connection to the server.
  [[nodiscard]] TcpStream connect() const;
  /// Connects, sends `request` in one write and returns everything the
  /// server sends until it closes the connection.
  [[nodiscard]] std::string exchange(std::string_view request,
                                     PeerReset reset = PeerReset::kFailsTheTest) const;

 private:
  std::shared_ptr<MediaRegistry> registry_ = std::make_shared<MediaRegistry>();
  std::uint16_t port_ = 0;
};

/// Reads until the peer closes; a read error fails the test.
[[nodiscard]] std::string read_until_closed(TcpStream& stream,
                                            PeerReset reset = PeerReset::kFailsTheTest);

/// `size` bytes whose value depends on their position, without a short
/// period, so that a misplaced range shows.
[[nodiscard]] std::string patterned_content(std::size_t size);

/// Both ends of one loopback connection.
[[nodiscard]] std::pair<TcpStream, TcpStream> connected_pair();

}  // namespace vidora::testing
