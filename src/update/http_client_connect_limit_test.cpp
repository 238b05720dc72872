// The update client against a port at which no connection is ever made: it
// gives up at its connect limit and says so in words that tell a failure to
// connect.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/text.h"
#include "full_listener.h"
#include "update/http_client.h"

namespace vidora::update {
namespace {

using namespace std::chrono_literals;

TEST(HttpGetLimitTest, AConnectionNotMadeInTimeEndsTheCall) {
  testing::FullListener black_hole;
  const std::string url = "http://127.0.0.1:" + std::to_string(black_hole.port()) + "/latest.json";
  // The stall limit alone would end the call too; it is kept far off so
  // that only the connect limit can.
  const HttpRequest request{.url = url,
                            .accept = "application/json",
                            .user_agent = "Vidora/0.3.4",
                            .extra_ca_file = std::nullopt,
                            .max_body_bytes = std::nullopt,
                            .connect_time_limit = 300ms,
                            .stall_time_limit = 600s};
  bool head_seen = false;
  auto result = http_get(
      request,
      [&](const ResponseHead&) {
        head_seen = true;
        return true;
      },
      [](std::string_view) {});
  ASSERT_FALSE(result);
  const std::string text = ascii_lower(result.error());
  EXPECT_TRUE(text.starts_with("error sending request for url (" + url + "): ")) << text;
  EXPECT_NE(text.find("timed out"), std::string::npos) << text;
  EXPECT_NE(text.find("connect"), std::string::npos) << text;
  EXPECT_FALSE(head_seen);
}

}  // namespace
}  // namespace vidora::update
