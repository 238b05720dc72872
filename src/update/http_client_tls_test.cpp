// The update client over HTTPS: a server whose certificate is signed by an
// authority the test makes is trusted only when that authority is given,
// and never for a name the certificate does not carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "running_tls_server.h"
#include "test_support.h"
#include "update/http_client.h"

namespace vidora::update {
namespace {

namespace fs = std::filesystem;

// The body served at /latest.json; its byte length is what content_length must equal in the trust
// test.
constexpr const char* kManifest = R"({"version":"0.3.5","notes":"Faster exports"})";

// Writes latest.json into a fresh "site" folder under the test's directory and returns that folder
// for the server to serve.
fs::path site_in(const testing::TempDir& dir) {
  fs::path site = dir / "site";
  fs::create_directories(site);
  testing::write_file(site / "latest.json", kManifest);
  return site;
}

// Members are built in declaration order: the directory, then the certificates written into it,
// then the site, then the server that needs both, so moving a field above the ones it uses would
// start the server from unset members.
class HttpGetTlsTest : public ::testing::Test {
 protected:
  // No max_body_bytes, so the body has no bound beyond the client's own.
  HttpRequest request_for(std::string url, std::optional<fs::path> extra_ca_file) const {
    return HttpRequest{.url = std::move(url),
                       .accept = "application/json",
                       .user_agent = "Vidora/0.3.4",
                       .extra_ca_file = std::move(extra_ca_file),
                       .max_body_bytes = std::nullopt};
  }

  // The result with how often each handler ran, so a failure can be shown to have reached neither
  // handler.
  struct Fetched {
    std::expected<ResponseHead, std::string> result;
    int heads = 0;
    std::string body;
  };

  static Fetched fetch(const HttpRequest& request) {
    Fetched fetched;
    fetched.result = http_get(
        request,
        [&](const ResponseHead&) {
          ++fetched.heads;
          return true;
        },
        [&](std::string_view chunk) { fetched.body.append(chunk); });
    return fetched;
  }

  testing::TempDir dir_;
  testing::TestCertificates certificates_ = testing::make_test_certificates(dir_.path());
  fs::path site_ = site_in(dir_);
  testing::RunningTlsServer server_{certificates_, site_};
};

TEST_F(HttpGetTlsTest, TrustsTheServerThroughTheExtraAuthority) {
  // The authority among others in one file, behind one that signed nothing.
  fs::path bundle = dir_ / "bundle.pem";
  // The unrelated authority comes first, so the call succeeds only if the client searches past it
  // to the one that signed the server.
  testing::write_file(bundle, testing::read_file(certificates_.other_authority) +
                                  testing::read_file(certificates_.authority));
  const fs::path authority_files[] = {certificates_.authority, bundle};
  for (const fs::path& authority_file : authority_files) {
    SCOPED_TRACE(authority_file.filename().string());
    Fetched fetched = fetch(request_for(server_.url("/latest.json"), authority_file));
    ASSERT_TRUE(fetched.result) << fetched.result.error();
    EXPECT_EQ(fetched.result->status, 200);
    EXPECT_EQ(fetched.result->reason, "OK");
    EXPECT_EQ(fetched.result->content_length, std::string_view(kManifest).size());
    EXPECT_EQ(fetched.heads, 1);
    EXPECT_EQ(fetched.body, kManifest);
  }
}

TEST_F(HttpGetTlsTest, RefusesAServerItCannotVerify) {
  struct Case {
    const char* name;
    std::string url;
    std::optional<fs::path> extra_ca_file;
    const char* word;
  };
  const Case cases[] = {
      {"only the system's authorities", server_.url("/latest.json"), std::nullopt, "certificate"},
      {"another authority", server_.url("/latest.json"), certificates_.other_authority,
       "certificate"},
      // The certificate names the address 127.0.0.1 only.
      {"a name the certificate does not carry", server_.url("/latest.json", "localhost"),
       certificates_.authority, "localhost"},
      {"an authority file that does not exist", server_.url("/latest.json"), dir_ / "missing.pem",
       "certificate authority file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fetched fetched = fetch(request_for(c.url, c.extra_ca_file));
    // The streamed status is evaluated only when the assertion fails, that is, when the result
    // holds a head.
    ASSERT_FALSE(fetched.result) << "status " << fetched.result->status;
    const std::string& text = fetched.result.error();
    // Every failure is expected to begin with the URL as given, followed by ": " and the reason.
    EXPECT_TRUE(text.starts_with("error sending request for url (" + c.url + "): ")) << text;
    EXPECT_NE(text.find(c.word), std::string::npos) << text;
    // The error must stay on a single line.
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_EQ(fetched.heads, 0);
    EXPECT_TRUE(fetched.body.empty());
  }
}

}  // namespace
}  // namespace vidora::update
