#include "stream/byte_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vidora {
namespace {

struct RangeCase {
  std::string value;
  std::uint64_t size;
  std::optional<ByteRange> expected;
};

TEST(ParseRangeHeader, AnswersEveryFormOfTheValue) {
  constexpr std::uint64_t kMax = UINT64_MAX;
  const std::vector<RangeCase> cases = {
      // Open and closed ranges; an end past the file is cut to its last byte.
      {"bytes=0-", 1000, ByteRange{0, 999}},
      {"bytes=100-199", 1000, ByteRange{100, 199}},
      {"bytes=900-5000", 1000, ByteRange{900, 999}},
      {"bytes=999-999", 1000, ByteRange{999, 999}},
      {"bytes=0-0", 1, ByteRange{0, 0}},
      // Suffix ranges: the last N bytes.
      {"bytes=-100", 1000, ByteRange{900, 999}},
      {"bytes=-5000", 1000, ByteRange{0, 999}},
      {"bytes=-1000", 1000, ByteRange{0, 999}},
      {"bytes=-1", 1000, ByteRange{999, 999}},
      {"bytes=-0", 1000, std::nullopt},
      {"bytes=-", 1000, std::nullopt},
      // Unsatisfiable or reversed: no range (the caller sends the whole file).
      {"bytes=1000-", 1000, std::nullopt},
      {"bytes=1000-1000", 1000, std::nullopt},
      {"bytes=500-100", 1000, std::nullopt},
      // Not a byte range at all.
      {"bytes=abc", 1000, std::nullopt},
      {"bytes=abc-", 1000, std::nullopt},
      {"bytes=0-abc", 1000, std::nullopt},
      {"Bytes=0-10", 1000, std::nullopt},
      {"BYTES=0-10", 1000, std::nullopt},
      {"bytes 0-10", 1000, std::nullopt},
      {"items=0-10", 1000, std::nullopt},
      {"", 1000, std::nullopt},
      {"bytes=", 1000, std::nullopt},
      {"bytes=10", 1000, std::nullopt},
      // Only the first range of a list counts.
      {"bytes=0-10,20-30", 1000, ByteRange{0, 10}},
      {"bytes=abc,20-30", 1000, std::nullopt},
      {"bytes=,0-10", 1000, std::nullopt},
      // White space around the range and single plus signs are accepted ...
      {"bytes= +5-+9", 1000, ByteRange{5, 9}},
      {"bytes=\t5-9 ,20-30", 1000, ByteRange{5, 9}},
      {"bytes=-+100", 1000, ByteRange{900, 999}},
      {"bytes=007-010", 1000, ByteRange{7, 10}},
      // ... but not inside it, nor a lone or doubled sign, nor a minus sign.
      {"bytes=5 -9", 1000, std::nullopt},
      {"bytes=5- 9", 1000, std::nullopt},
      {"bytes=+-9", 1000, std::nullopt},
      {"bytes=5-+", 1000, std::nullopt},
      {"bytes=++5-9", 1000, std::nullopt},
      {"bytes=--5", 1000, std::nullopt},
      {"bytes=5--9", 1000, std::nullopt},
      {"bytes=0x10-20", 1000, std::nullopt},
      // Numbers must fit in 64 bits.
      {"bytes=0-18446744073709551615", 1000, ByteRange{0, 999}},
      {"bytes=0-18446744073709551616", 1000, std::nullopt},
      {"bytes=18446744073709551616-", 1000, std::nullopt},
      {"bytes=-18446744073709551616", 1000, std::nullopt},
      {"bytes=18446744073709551614-", kMax, ByteRange{kMax - 1, kMax - 1}},
      {"bytes=-18446744073709551615", kMax, ByteRange{0, kMax - 1}},
      // An empty file has no bytes to ask for.
      {"bytes=0-", 0, std::nullopt},
      {"bytes=-10", 0, std::nullopt},
      {"bytes=0-0", 0, std::nullopt},
  };
  for (const RangeCase& c : cases) {
    EXPECT_EQ(parse_range_header(c.value, c.size), c.expected)
        << "value \"" << c.value << "\", size " << c.size;
  }
}

}  // namespace
}  // namespace vidora
