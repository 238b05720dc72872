/*
 * Implements the loopback TCP stream and listener over POSIX sockets. Each Impl is a Socket that
 * owns one descriptor and closes it when destroyed. Because the Impl is made before bind, listen
 * or connect, an early error return still closes the descriptor. Every blocking call is retried on
 * EINTR, and each socket is made close-on-exec so that started programs do not inherit it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/socket.h"

namespace vidora {
namespace {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Both the port and the address are converted to network byte order. INADDR_LOOPBACK is
  // 127.0.0.1.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Owns one socket descriptor.
struct Socket {
  explicit Socket(int descriptor) : fd(descriptor) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    // The check on a non-negative descriptor leaves a Socket holding -1 with nothing to close.
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

}  // namespace

struct TcpStream::Impl : Socket {
  using Socket::Socket;
};

struct TcpListener::Impl : Socket {
  using Socket::Socket;
};

TcpStream::TcpStream() = default;
TcpStream::TcpStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpStream::TcpStream(TcpStream&&) noexcept = default;
TcpStream& TcpStream::operator=(TcpStream&&) noexcept = default;
TcpStream::~TcpStream() = default;

std::expected<std::size_t, SystemError> TcpStream::read(char* buffer, std::size_t size) {
  while (true) {
    ssize_t count = ::recv(impl_->fd, buffer, size, 0);
    // A count of 0 means the peer closed the connection, or that `size` was 0.
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
}

std::expected<void, SystemError> TcpStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL, a send to a closed peer fails with EPIPE instead of raising SIGPIPE. A
    // partial send drops what went out and loops on the rest.
    ssize_t count = ::send(impl_->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_system_error());
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

TcpListener::TcpListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;
TcpListener::~TcpListener() = default;

std::expected<TcpListener, SystemError> TcpListener::bind_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_system_error());
  auto impl = std::make_unique<Impl>(fd);
  sockaddr_in address = loopback_address(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    return std::unexpected(last_system_error());
  }
  return TcpListener(std::move(impl));
}

std::expected<std::uint16_t, SystemError> TcpListener::local_port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // After a bind to port 0, only getsockname tells which port the system chose. ntohs turns it
  // back to host order.
  if (::getsockname(impl_->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(last_system_error());
  }
  return ntohs(address.sin_port);
}

std::expected<TcpStream, SystemError> TcpListener::accept() {
  while (true) {
    // accept4 sets close-on-exec in the same call, so a process started concurrently cannot
    // inherit the new descriptor.
    int fd = ::accept4(impl_->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return TcpStream(std::make_unique<TcpStream::Impl>(fd));
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
}

std::expected<TcpStream, SystemError> connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_system_error());
  auto impl = std::make_unique<TcpStream::Impl>(fd);
  sockaddr_in address = loopback_address(port);
  while (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINTR) return std::unexpected(last_system_error());
  }
  return TcpStream(std::move(impl));
}

// Only ECONNRESET counts as a reset here.
bool is_connection_reset(const SystemError& error) { return error.code == ECONNRESET; }

}  // namespace vidora
