// Test helper: a loopback port at which a connection is never made, as at a
// server behind a network that drops every packet.
//
// The listener's queue holds one connection, which this helper makes and
// never accepts; the system then leaves every later connection waiting for
// an answer to its first packet until its client gives up. POSIX only.
//
// Threads: none of its own; the port stays full for the object's lifetime.
#pragma once

#include <cstdint>

#include "platform/socket.h"

namespace vidora::testing {

class FullListener {
 public:
  FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  ~FullListener();

  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  TcpStream filler_;
};

}  // namespace vidora::testing
