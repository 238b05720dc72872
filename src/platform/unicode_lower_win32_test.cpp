// The parts of full lower-casing that the Windows build adds to what the
// system maps: the two full mappings, the end of a word, ill-formed bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/unicode_lower.h"

namespace vidora {
namespace {

struct LowerCase {
  std::string text;
  std::string lowered;
};

TEST(UnicodeLowerWindows, WordEndsAndIllFormedBytes) {
  const std::vector<LowerCase> cases = {
      {"\xCE\xA3", "\xCF\x83"},                                    // a lone sigma is no word end
      {"\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},    // inside a word
      {"\xCE\x91\xCE\xA3.", "\xCE\xB1\xCF\x82."},                  // before a full stop
      {"\xCE\x91\xCE\xA3 \xCE\x91", "\xCE\xB1\xCF\x82 \xCE\xB1"},  // before a space
      {"\xCE\x91\xCE\xA3'\xCE\x91", "\xCE\xB1\xCF\x83'\xCE\xB1"},  // an apostrophe is skipped
      {"A\xC4\xB0"
       "B",
       "ai\xCC\x87"
       "b"},  // U+0130 inside a word
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},                                         // ill-formed bytes stay
      {"\xED\xA0\x80\xC3\x89", "\xED\xA0\x80\xC3\xA9"},  // an encoded surrogate stays
  };
  for (const LowerCase& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lowered) << c.text;
}

}  // namespace
}  // namespace vidora
