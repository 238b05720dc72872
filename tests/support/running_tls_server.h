// Test helper: certificates made with the openssl command, and an HTTPS file
// server (tls_server.py) that presents them on a real loopback socket.
//
// Threads: a RunningTlsServer belongs to the thread that made it; the server
// process is killed and reaped when the object goes away.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace vidora::testing {

struct TestCertificates {
  /// The authority that signed the server's certificate (PEM).
  std::filesystem::path authority;
  /// An authority that signed nothing the server presents (PEM).
  std::filesystem::path other_authority;
  /// A certificate for the address 127.0.0.1 only, and its key (PEM).
  std::filesystem::path server_certificate;
  std::filesystem::path server_key;
};

/// Makes fresh certificates in `folder`; a failure of openssl fails the test.
[[nodiscard]] TestCertificates make_test_certificates(const std::filesystem::path& folder);

class RunningTlsServer {
 public:
  /// Serves the files of `folder` with the server certificate of
  /// `certificates`; returns once the server listens.
  RunningTlsServer(const TestCertificates& certificates, const std::filesystem::path& folder);
  RunningTlsServer(const RunningTlsServer&) = delete;
  RunningTlsServer& operator=(const RunningTlsServer&) = delete;
  ~RunningTlsServer();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  /// "https://{host}:{port}{target}"
  [[nodiscard]] std::string url(std::string_view target, std::string_view host = "127.0.0.1") const;

 private:
  std::optional<Process> process_;
  std::uint16_t port_ = 0;
};

}  // namespace vidora::testing
