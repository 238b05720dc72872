/*
 * Computes keyed SipHash over a byte stream with caller-chosen compression and finalization round
 * counts. Each byte written joins an eight-byte little-endian block; every full block is mixed
 * into the four-word state at once, and the partial block waits for `finish`. `finish` works on a
 * copy of the state, so writing may continue after it.
 */
#include "media/siphash.h"

#include <bit>

namespace vidora {

SipHasher::SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t k0,
                     std::uint64_t k1)
    : compression_rounds_(compression_rounds),
      finalization_rounds_(finalization_rounds),
      state_{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
             k1 ^ 0x7465646279746573ULL} {}

void SipHasher::rounds(State& s, int count) {
  // Each pass adds, rotates and xors the four words into one another; a count of 0 leaves them
  // unchanged.
  for (int round = 0; round < count; ++round) {
    s.v0 += s.v1;
    s.v1 = std::rotl(s.v1, 13);
    s.v1 ^= s.v0;
    s.v0 = std::rotl(s.v0, 32);
    s.v2 += s.v3;
    s.v3 = std::rotl(s.v3, 16);
    s.v3 ^= s.v2;
    s.v0 += s.v3;
    s.v3 = std::rotl(s.v3, 21);
    s.v3 ^= s.v0;
    s.v2 += s.v1;
    s.v1 = std::rotl(s.v1, 17);
    s.v1 ^= s.v2;
    s.v2 = std::rotl(s.v2, 32);
  }
}

void SipHasher::compress(std::uint64_t block) {
  state_.v3 ^= block;
  rounds(state_, compression_rounds_);
  state_.v0 ^= block;
}

void SipHasher::write_u8(std::uint8_t value) {
  // Bytes fill the block from its low end: writing 0x01 then 0x02 gives 0x0201.
  tail_ |= std::uint64_t{value} << (8 * tail_bytes_);
  ++total_bytes_;
  // A full block is compressed and cleared, so `tail_bytes_` stays within 0 to 7 when `finish`
  // reads it.
  if (++tail_bytes_ == 8) {
    compress(tail_);
    tail_ = 0;
    tail_bytes_ = 0;
  }
}

void SipHasher::write(std::string_view bytes) {
  for (char byte : bytes) write_u8(static_cast<std::uint8_t>(byte));
}

void SipHasher::write_u64_le(std::uint64_t value) {
  // Least significant byte first, matching a little-endian encoding of `value`.
  for (int shift = 0; shift < 64; shift += 8) write_u8(static_cast<std::uint8_t>(value >> shift));
}

std::uint64_t SipHasher::finish() const {
  State s = state_;
  // The last block carries the remaining bytes and, in its top byte, the
  // message length modulo 256.
  std::uint64_t last = tail_ | (total_bytes_ << 56);
  s.v3 ^= last;
  rounds(s, compression_rounds_);
  s.v0 ^= last;
  s.v2 ^= 0xff;
  rounds(s, finalization_rounds_);
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

SipHasher siphash13_zero_key() { return SipHasher(1, 3, 0, 0); }

}  // namespace vidora
