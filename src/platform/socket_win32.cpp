// Windows sockets: Winsock 2.2, started once before the first socket and
// never cleaned up (the sockets live until the process ends). Every socket
// is made non-inheritable, so child processes never hold a connection open.
//
// The Winsock headers define several constants as macros with C casts; the
// few needed here are spelled out as typed constants instead.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/socket.h"

namespace vidora {
namespace {

constexpr SOCKET kNoSocket = ~SOCKET{0};             // INVALID_SOCKET
constexpr WORD kWinsockVersion = 0x0202;             // 2.2
constexpr u_long kLoopbackAddress = 0x7F000001;      // 127.0.0.1, host order
constexpr int kExclusiveAddressUse = ~SO_REUSEADDR;  // SO_EXCLUSIVEADDRUSE
constexpr DWORD kSocketFlags = WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT;

SystemError last_socket_error() { return SystemError{::WSAGetLastError()}; }

// Starts Winsock 2.2 the first time any socket is about to be made; later
// calls return the first call's outcome. Thread-safe through the static
// initialisation.
std::expected<void, SystemError> start_winsock() {
  static const int startup_error = []() -> int {
    WSADATA data{};
    int error = ::WSAStartup(kWinsockVersion, &data);
    if (error != 0) return error;
    if (data.wVersion != kWinsockVersion) {
      ::WSACleanup();
      return static_cast<int>(WSAVERNOTSUPPORTED);
    }
    return 0;
  }();
  if (startup_error != 0) return std::unexpected(SystemError{startup_error});
  return {};
}

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(port);
  address.sin_addr.s_addr = ::htonl(kLoopbackAddress);
  return address;
}

// Owns one socket.
struct Socket {
  explicit Socket(SOCKET handle) : socket(handle) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (socket != kNoSocket) ::closesocket(socket);
  }
  SOCKET socket;
};

// A new non-inheritable TCP socket, Winsock started first.
std::expected<SOCKET, SystemError> new_tcp_socket() {
  if (auto started = start_winsock(); !started) return std::unexpected(started.error());
  SOCKET handle = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, kSocketFlags);
  if (handle == kNoSocket) return std::unexpected(last_socket_error());
  return handle;
}

// Winsock counts bytes in int.
int clamp_to_int(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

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
  int count = ::recv(impl_->socket, buffer, clamp_to_int(size), 0);
  if (count == SOCKET_ERROR) return std::unexpected(last_socket_error());
  return static_cast<std::size_t>(count);
}

std::expected<void, SystemError> TcpStream::write_all(std::string_view bytes) {
  // Windows has no SIGPIPE: a send to a closed peer fails with an error.
  while (!bytes.empty()) {
    int count = ::send(impl_->socket, bytes.data(), clamp_to_int(bytes.size()), 0);
    if (count == SOCKET_ERROR) return std::unexpected(last_socket_error());
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

TcpListener::TcpListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpListener::TcpListener(TcpListener&&) noexcept = default;
TcpListener& TcpListener::operator=(TcpListener&&) noexcept = default;
TcpListener::~TcpListener() = default;

std::expected<TcpListener, SystemError> TcpListener::bind_loopback(std::uint16_t port) {
  auto handle = new_tcp_socket();
  if (!handle) return std::unexpected(handle.error());
  auto impl = std::make_unique<Impl>(*handle);
  // Without this, another process could bind the same address and port
  // with SO_REUSEADDR and take over connections meant for us.
  BOOL exclusive = TRUE;
  if (::setsockopt(impl->socket, SOL_SOCKET, kExclusiveAddressUse,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
    return std::unexpected(last_socket_error());
  }
  sockaddr_in address = loopback_address(port);
  if (::bind(impl->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(impl->socket, SOMAXCONN) != 0) {
    return std::unexpected(last_socket_error());
  }
  return TcpListener(std::move(impl));
}

std::expected<std::uint16_t, SystemError> TcpListener::local_port() const {
  sockaddr_in address{};
  int length = sizeof address;
  if (::getsockname(impl_->socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(last_socket_error());
  }
  return ::ntohs(address.sin_port);
}

std::expected<TcpStream, SystemError> TcpListener::accept() {
  SOCKET handle = ::accept(impl_->socket, nullptr, nullptr);
  if (handle == kNoSocket) return std::unexpected(last_socket_error());
  auto impl = std::make_unique<TcpStream::Impl>(handle);
  // Whether an accepted socket inherits the listener's no-inherit flag is
  // not documented; clear it explicitly.
  if (!::SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0)) {
    return std::unexpected(SystemError{static_cast<int>(::GetLastError())});
  }
  return TcpStream(std::move(impl));
}

std::expected<TcpStream, SystemError> connect_loopback(std::uint16_t port) {
  auto handle = new_tcp_socket();
  if (!handle) return std::unexpected(handle.error());
  auto impl = std::make_unique<TcpStream::Impl>(*handle);
  sockaddr_in address = loopback_address(port);
  if (::connect(impl->socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(last_socket_error());
  }
  return TcpStream(std::move(impl));
}

bool is_connection_reset(const SystemError& error) {
  return error.code == WSAECONNRESET || error.code == WSAECONNABORTED;
}

}  // namespace vidora
