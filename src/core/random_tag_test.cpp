#include "core/random_tag.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vidora {
namespace {

TEST(RandomTag, SixteenHexDigitsThatDifferFromCallToCall) {
  std::set<std::string> tags;
  for (int i = 0; i < 100; ++i) {
    std::string tag = random_tag();
    EXPECT_EQ(tag.size(), 16u) << tag;
    EXPECT_EQ(tag.find_first_not_of("0123456789abcdef"), std::string::npos) << tag;
    tags.insert(tag);
  }
  // All 100 tags must be distinct. With 64 random bits, a repeat among 100 is vanishingly
  // unlikely.
  EXPECT_EQ(tags.size(), 100u);
}

}  // namespace
}  // namespace vidora
