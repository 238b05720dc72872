#include "platform/unicode_lower.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidora {
namespace {

struct LowerCase {
  const char* text;
  const char* lowered;
};

TEST(UnicodeLower, MapsEveryCharacterToItsFullLowerCase) {
  const std::vector<LowerCase> cases = {
      {"VIDORA Slow-Motion 50%", "vidora slow-motion 50%"},
      {"Connection REFUSED", "connection refused"},
      {"ATUALIZAÇÃO É", "atualização é"},
      {"ÀÉÎÕÜ Ç", "àéîõü ç"},
      {"ΟΔΟΣ", "οδος"},              // the final sigma
      {"\xC4\xB0", "i\xCC\x87"},     // capital I with dot: i and a combining dot
      {"\xE1\xBA\x9E", "\xC3\x9F"},  // capital sharp s
      {"\xE2\x84\xAA", "k"},         // the Kelvin sign
      {"ДОБРЫЙ", "добрый"},
      {"", ""},
  };
  for (const LowerCase& c : cases) {
    EXPECT_EQ(unicode_lower(c.text), c.lowered) << c.text;
  }
}

}  // namespace
}  // namespace vidora
