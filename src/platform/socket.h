// TCP sockets on the loopback interface.
//
// Ownership: TcpListener and TcpStream own their socket and are move-only.
// A stream may be moved to another thread; one thread uses it at a time.
// On Windows the socket layer (Winsock 2.2) is initialised once, before the
// first socket is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "platform/system_error.h"

namespace vidora {

class TcpStream {
 public:
  TcpStream();
  TcpStream(TcpStream&&) noexcept;
  TcpStream& operator=(TcpStream&&) noexcept;
  ~TcpStream();

  /// One receive of up to `size` bytes; 0 when the peer closed.
  [[nodiscard]] std::expected<std::size_t, SystemError> read(char* buffer, std::size_t size);
  /// Sends all of `bytes` (several sends when needed). Never raises SIGPIPE.
  [[nodiscard]] std::expected<void, SystemError> write_all(std::string_view bytes);

  struct Impl;
  explicit TcpStream(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

class TcpListener {
 public:
  /// Binds and listens on 127.0.0.1:`port` (0: the system chooses).
  [[nodiscard]] static std::expected<TcpListener, SystemError> bind_loopback(std::uint16_t port);

  TcpListener(TcpListener&&) noexcept;
  TcpListener& operator=(TcpListener&&) noexcept;
  ~TcpListener();

  /// The port the listener is bound to.
  [[nodiscard]] std::expected<std::uint16_t, SystemError> local_port() const;
  /// Waits for the next connection.
  [[nodiscard]] std::expected<TcpStream, SystemError> accept();

  struct Impl;

 private:
  explicit TcpListener(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// Whether `error` says the peer reset the connection (ECONNRESET;
/// WSAECONNRESET or WSAECONNABORTED on Windows).
[[nodiscard]] bool is_connection_reset(const SystemError& error);

/// Opens a connection to 127.0.0.1:`port` (used by tests and tools).
[[nodiscard]] std::expected<TcpStream, SystemError> connect_loopback(std::uint16_t port);

}  // namespace vidora
