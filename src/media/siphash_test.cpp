#include "media/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace vidora {
namespace {

// The bytes 0, 1, ..., length - 1: the messages of the published vectors.
std::string counting_bytes(std::size_t length) {
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

struct Vector {
  std::size_t length;
  std::uint64_t expected;
};

// The authors' SipHash-2-4 vectors, key 00 01 .. 0f: the rounds, the block
// handling and the length byte of the last block are all exercised (empty,
// short tail, one whole block, block + tail, several blocks).
TEST(SipHash, MatchesThePublishedSipHash24Vectors) {
  const Vector vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL}, {1, 0x74f839c593dc67fdULL},  {7, 0xab0200f58b01d137ULL},
      {8, 0x93f5f5799a932462ULL}, {15, 0xa129ca6149be45e5ULL}, {63, 0x958a324ceb064572ULL},
  };
  for (const Vector& v : vectors) {
    SipHasher hasher(2, 4, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL);
    hasher.write(counting_bytes(v.length));
    EXPECT_EQ(hasher.finish(), v.expected) << v.length << " bytes";
  }
}

// SipHash-1-3 with a zero key, values from an independent implementation.
TEST(SipHash, MatchesKnownSipHash13ZeroKeyValues) {
  const Vector vectors[] = {
      {1, 0x68a914128e01e473ULL},  {7, 0x2f098ab0c751325aULL},  {8, 0xead411e67ebe2eeaULL},
      {9, 0x75927f9d95124362ULL},  {15, 0xf30eb725bb91c9eaULL}, {16, 0x8972188433a5c5b7ULL},
      {63, 0x385d3e39e5f37359ULL},
  };
  for (const Vector& v : vectors) {
    SipHasher hasher = siphash13_zero_key();
    hasher.write(counting_bytes(v.length));
    EXPECT_EQ(hasher.finish(), v.expected) << v.length << " bytes";
  }
}

TEST(SipHash, WritesContinueOneStream) {
  const std::string message = counting_bytes(63);
  SipHasher whole = siphash13_zero_key();
  whole.write(message);
  for (std::size_t cut : {0u, 1u, 7u, 8u, 13u, 62u, 63u}) {
    SipHasher pieces = siphash13_zero_key();
    pieces.write(message.substr(0, cut));
    pieces.write(message.substr(cut));
    EXPECT_EQ(pieces.finish(), whole.finish()) << "cut at " << cut;
  }
}

TEST(SipHash, IntegersAreFedAsLittleEndianBytes) {
  SipHasher as_integer = siphash13_zero_key();
  as_integer.write_u8(0xAB);
  as_integer.write_u64_le(0x0706050403020100ULL);
  SipHasher as_bytes = siphash13_zero_key();
  as_bytes.write(std::string("\xAB") + counting_bytes(8));
  EXPECT_EQ(as_integer.finish(), as_bytes.finish());
}

TEST(SipHash, FinishLeavesTheHasherUsable) {
  SipHasher hasher = siphash13_zero_key();
  hasher.write("abc");
  std::uint64_t first = hasher.finish();
  EXPECT_EQ(hasher.finish(), first);
  hasher.write("d");
  SipHasher direct = siphash13_zero_key();
  direct.write("abcd");
  EXPECT_EQ(hasher.finish(), direct.finish());
}

}  // namespace
}  // namespace vidora
