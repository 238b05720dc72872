/*
 * Compares serialize_update_info with exact JSON text. The newline and quotes in the notes must
 * come out escaped, the accented letters unchanged, and empty notes and date still written as "".
 */
#include "update/update_info.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidora::update {
namespace {

TEST(UpdateInfo, WritesAllFourKeysInOrder) {
  struct Case {
    UpdateInfo info;
    const char* json;
  };
  const std::vector<Case> cases = {
      {{"0.3.5", "0.3.4", "Correções\n\"rápidas\"", "2025-11-20 14:03:09.0 +00:00:00"},
       R"({"version":"0.3.5","current":"0.3.4","notes":"Correções\n\"rápidas\"",)"
       R"("date":"2025-11-20 14:03:09.0 +00:00:00"})"},
      {{"1.0.0-beta", "0.3.4", "", ""},
       R"({"version":"1.0.0-beta","current":"0.3.4","notes":"","date":""})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serialize_update_info(c.info), c.json);
  }
}

}  // namespace
}  // namespace vidora::update
