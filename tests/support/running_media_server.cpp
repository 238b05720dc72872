/*
 * Starts a media server for tests on a loopback port the system picks, and gives helpers that talk
 * to it over raw TCP. The constructor binds and reads the port back before the accept thread
 * starts, so port_ is known at once and early connections wait in the listener's queue. exchange
 * connects, sends one request and drains the reply through read_until_closed.
 */
#include "running_media_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>
#include <thread>

#include "stream/media_server.h"

namespace vidora::testing {
namespace {

template <typename T>
T value_or_throw(std::expected<T, SystemError> result, std::string_view what) {
  if (!result) throw std::runtime_error(fmt::format("{}: {}", what, result.error().text()));
  return std::move(*result);
}

}  // namespace

RunningMediaServer::RunningMediaServer(std::vector<std::string> page_origins) {
  TcpListener listener = value_or_throw(TcpListener::bind_loopback(0), "bind");
  port_ = value_or_throw(listener.local_port(), "local port");
  auto options = std::make_shared<MediaServerOptions>();
  options->port = port_;
  options->page_origins = std::move(page_origins);
  // Lives until the test process ends, like the server of the application.
  std::thread(media_accept_loop, std::move(listener), registry_,
              std::shared_ptr<const MediaServerOptions>(std::move(options)))
      .detach();
}

std::string RunningMediaServer::host_line() const {
  return fmt::format("Host: 127.0.0.1:{}\r\n", port_);
}

TcpStream RunningMediaServer::connect() const {
  return value_or_throw(connect_loopback(port_), "connect");
}

std::string RunningMediaServer::exchange(std::string_view request, PeerReset reset) const {
  TcpStream stream = connect();
  auto sent = stream.write_all(request);
  if (!sent) ADD_FAILURE() << "send: " << sent.error().text();
  return read_until_closed(stream, reset);
}

std::string read_until_closed(TcpStream& stream, PeerReset reset) {
  std::string received;
  char buffer[65536];
  while (true) {
    auto count = stream.read(buffer, sizeof buffer);
    if (!count) {
      // An expected reset ends the reply with what arrived before it; any other error also returns
      // the partial reply but fails the test.
      if (is_connection_reset(count.error()) && reset == PeerReset::kEndsTheReply) return received;
      ADD_FAILURE() << "receive: " << count.error().text();
      return received;
    }
    if (*count == 0) return received;
    received.append(buffer, *count);
  }
}

std::string patterned_content(std::size_t size) {
  std::string content(size, '\0');
  // Byte 1 is 7 and byte 251 is (1757 + 1) % 256 = 222; the i / 251 term shifts the pattern every
  // 251 bytes, so it does not simply repeat every 256.
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return content;
}

std::pair<TcpStream, TcpStream> connected_pair() {
  TcpListener listener = value_or_throw(TcpListener::bind_loopback(0), "bind");
  TcpStream client =
      value_or_throw(connect_loopback(value_or_throw(listener.local_port(), "port")), "connect");
  // On loopback the connect completes against the listener's queue before accept is called, so
  // both ends can be made on one thread.
  TcpStream server = value_or_throw(listener.accept(), "accept");
  return {std::move(client), std::move(server)};
}

}  // namespace vidora::testing
