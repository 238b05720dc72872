#include "running_tls_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "test_support.h"

namespace vidora::testing {
namespace fs = std::filesystem;

namespace {

// Extensions of a proper authority and of a server certificate for
// 127.0.0.1, so that strict verifiers accept the chain as well.
constexpr std::string_view kOpensslConfig = R"([req]
distinguished_name = name
prompt = no
[name]
CN = Test
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
)";

// Failures are recorded with ADD_FAILURE, not thrown, so later steps still run and the test
// reports every failing openssl step with its captured error text.
void run_openssl(const std::vector<std::string>& args) {
  auto run = run_and_capture("openssl", args);
  if (!run) {
    ADD_FAILURE() << "cannot run openssl: " << run.error().text();
  } else if (run->exit_code != 0) {
    ADD_FAILURE() << "openssl " << args.front() << " failed: " << run->error;
  }
}

// -nodes leaves the key unencrypted, so neither openssl nor the server asks for a passphrase.
std::vector<std::string> new_key_args(const fs::path& key) {
  return {"-newkey", "ec",      "-pkeyopt",  "ec_paramgen_curve:prime256v1",
          "-nodes",  "-keyout", key.string()};
}

void make_authority(const fs::path& config, const std::string& name, const fs::path& key,
                    const fs::path& certificate) {
  std::vector<std::string> args = {"req",         "-x509",     "-config", config.string(),
                                   "-extensions", "authority", "-subj",   "/CN=" + name,
                                   "-days",       "2"};
  for (std::string& arg : new_key_args(key)) args.push_back(std::move(arg));
  args.insert(args.end(), {"-out", certificate.string()});
  run_openssl(args);
}

}  // namespace

TestCertificates make_test_certificates(const fs::path& folder) {
  fs::path config = folder / "openssl.cnf";
  write_file(config, std::string(kOpensslConfig));
  TestCertificates made{.authority = folder / "authority.pem",
                        .other_authority = folder / "other-authority.pem",
                        .server_certificate = folder / "server.pem",
                        .server_key = folder / "server.key"};
  make_authority(config, "Test Authority", folder / "authority.key", made.authority);
  make_authority(config, "Other Test Authority", folder / "other-authority.key",
                 made.other_authority);

  fs::path request = folder / "server.csr";
  std::vector<std::string> args = {"req",           "-new",  "-config",
                                   config.string(), "-subj", "/CN=127.0.0.1"};
  for (std::string& arg : new_key_args(made.server_key)) args.push_back(std::move(arg));
  args.insert(args.end(), {"-out", request.string()});
  run_openssl(args);
  run_openssl({"x509", "-req", "-in", request.string(), "-CA", made.authority.string(), "-CAkey",
               (folder / "authority.key").string(), "-set_serial", "2", "-days", "2", "-extfile",
               config.string(), "-extensions", "server", "-out", made.server_certificate.string()});
  return made;
}

RunningTlsServer::RunningTlsServer(const TestCertificates& certificates, const fs::path& folder) {
  std::vector<std::string> args = {VIDORA_TLS_SERVER, certificates.server_certificate.string(),
                                   certificates.server_key.string(), folder.string()};
  ProcessOptions options;
  options.output = OutputMode::kPipe;
  auto started = Process::start(VIDORA_PYTHON, args, options);
  if (!started) {
    ADD_FAILURE() << "cannot start the TLS server: " << started.error().text();
    return;
  }
  process_ = std::move(*started);
  // Blocks until the script writes its first line, which is what lets the constructor return only
  // once the server listens.
  LineReader output(process_->take_output());
  std::string line;
  if (!output.read_line(line)) {
    ADD_FAILURE() << "the TLS server ended without naming its port";
    return;
  }
  // from_chars into a uint16_t reports values above 65535 as an error; zero is rejected as well,
  // since no server listens there.
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), port_);
  if (error != std::errc() || port_ == 0) ADD_FAILURE() << "not a port: " << line;
}

RunningTlsServer::~RunningTlsServer() {
  // A constructor that could not start the process leaves process_ empty, so there is nothing to
  // stop.
  if (!process_) return;
  process_->terminate();
  (void)process_->wait();
}

// host defaults to the certificate's only address; any other host gives a URL that does not match
// the certificate.
std::string RunningTlsServer::url(std::string_view target, std::string_view host) const {
  return fmt::format("https://{}:{}{}", host, port_, target);
}

}  // namespace vidora::testing
