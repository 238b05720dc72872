// What the update client does differently on Windows: https servers are
// trusted through the system's certificate store alone, so a certificate
// authority file is refused instead of being left unused.
#include <gtest/gtest.h>

#include <string>

#include "scripted_http_server.h"
#include "update/http_client.h"

namespace vidora::update {
namespace {

using testing::ScriptedHttpServer;

TEST(HttpGetWindowsTest, ACertificateAuthorityFileIsRefusedBeforeAnyConnection) {
  ScriptedHttpServer bystander({{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno"}});
  for (const std::string& url : {bystander.url("/latest.json"),
                                 "https://127.0.0.1:" + std::to_string(bystander.port()) + "/"}) {
    SCOPED_TRACE(url);
    const HttpRequest request{.url = url,
                              .accept = "application/json",
                              .user_agent = "Vidora/0.3.4",
                              .extra_ca_file = std::filesystem::path("authority.pem"),
                              .max_body_bytes = std::nullopt};
    int heads = 0;
    int chunks = 0;
    auto result = http_get(
        request,
        [&](const ResponseHead&) {
          ++heads;
          return true;
        },
        [&](std::string_view) { ++chunks; });
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("error sending request for url (" + url +
                                           "): a certificate authority file cannot be used"))
        << result.error();
    EXPECT_EQ(heads, 0);
    EXPECT_EQ(chunks, 0);
  }
  EXPECT_TRUE(bystander.requests().empty());
}

}  // namespace
}  // namespace vidora::update
