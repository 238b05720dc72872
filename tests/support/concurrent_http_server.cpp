/*
 * Runs a loopback HTTP server whose acceptor thread starts one thread per connection; each of
 * those reads a request head, counts it and wakes waiters, then answers as the serving mode says.
 * One mutex and one condition variable guard the count, the release and stop flags and the list of
 * threads, and both tests waiting for counts and held connections waiting for release wait on
 * them. The destructor sets the stop flag before it wakes the acceptor, and joins the acceptor
 * before it takes the thread list, so no thread joins the list after it is taken.
 */
#include "concurrent_http_server.h"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "scripted_http_server.h"

namespace vidora::testing {

ConcurrentHttpServer::ConcurrentHttpServer(Serving serving, std::string reply)
    : serving_(serving), reply_(std::move(reply)), listener_([] {
        auto listener = TcpListener::bind_loopback(0);
        if (!listener) throw std::runtime_error("bind: " + listener.error().text());
        return std::move(*listener);
      }()) {
  auto port = listener_.local_port();
  if (!port) throw std::runtime_error("local port: " + port.error().text());
  port_ = *port;
  acceptor_ = std::thread([this] { accept_loop(); });
}

ConcurrentHttpServer::~ConcurrentHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    released_ = true;
  }
  changed_.notify_all();
  // Wakes the acceptor if it waits for a connection.
  auto wake = connect_loopback(port_);
  acceptor_.join();
  std::vector<std::thread> served;
  {
    std::lock_guard lock(mutex_);
    served = std::move(served_);
  }
  for (std::thread& thread : served) thread.join();
}

std::string ConcurrentHttpServer::url(std::string_view target) const {
  return fmt::format("http://127.0.0.1:{}{}", port_, target);
}

bool ConcurrentHttpServer::wait_for_requests(std::size_t count, std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return requests_ >= count; });
}

std::size_t ConcurrentHttpServer::request_count() {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ConcurrentHttpServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

void ConcurrentHttpServer::accept_loop() {
  while (true) {
    auto stream = listener_.accept();
    std::lock_guard lock(mutex_);
    if (!stream || stopping_) return;
    served_.emplace_back(
        [this, stream = std::move(*stream)]() mutable { serve(std::move(stream)); });
  }
}

void ConcurrentHttpServer::serve(TcpStream stream) {
  read_request_head(stream);
  {
    std::unique_lock lock(mutex_);
    ++requests_;
    changed_.notify_all();
    if (serving_ == Serving::kHeldUntilReleased) {
      changed_.wait(lock, [this] { return released_; });
    }
  }
  if (serving_ == Serving::kHeldUntilReleased) {
    (void)stream.write_all(reply_);
    return;
  }
  if (serving_ == Serving::kSilentAfterReply) {
    if (!reply_.empty() && !stream.write_all(reply_)) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return released_; });
    return;
  }
  // kWithoutEnd: the head gives no length, so the body lasts until a write fails, which happens
  // once the client has closed.
  if (!stream.write_all("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
  const std::string block(64 * 1024, '{');
  while (stream.write_all(block)) {
  }
}

}  // namespace vidora::testing
