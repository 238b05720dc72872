/*
 * Makes a loopback listener with a backlog of zero and fills its queue with one connection that is
 * never accepted, so that later connections to its port get no answer.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "full_listener.h"

namespace vidora::testing {

FullListener::FullListener() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A backlog of 0: the queue is full with one connection.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 0) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("cannot listen on a loopback port");
  }
  // The address was bound with port 0, so the system chose the port; getsockname wrote it back
  // into `address`.
  port_ = ntohs(address.sin_port);
  // This connection fills the queue, and is kept open in filler_ for the object's lifetime.
  auto filler = connect_loopback(port_);
  if (!filler) {
    ::close(listener_);
    throw std::runtime_error("cannot fill the listener's queue: " + filler.error().text());
  }
  filler_ = std::move(*filler);
}

FullListener::~FullListener() { ::close(listener_); }

}  // namespace vidora::testing
