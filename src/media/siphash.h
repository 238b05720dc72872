// SipHash, the keyed 64-bit hash of Aumasson and Bernstein, fed as a stream.
//
// The round counts are parameters so that the one implementation serves both
// SipHash-1-3 (what the preview cache keys use) and SipHash-2-4 (the variant
// with published test vectors). Every write continues the same byte stream:
// feeding "ab" then "c" gives the hash of "abc".
//
// Value type; not thread-safe (one hasher per computation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vidora {

class SipHasher {
 public:
  /// A hasher with `compression_rounds` rounds per message block and
  /// `finalization_rounds` rounds at the end, keyed by k0 and k1 (the key's
  /// two 64-bit little-endian halves).
  SipHasher(int compression_rounds, int finalization_rounds, std::uint64_t k0, std::uint64_t k1);

  /// Appends `bytes` to the message.
  void write(std::string_view bytes);
  /// Appends one byte.
  void write_u8(std::uint8_t value);
  /// Appends `value` as eight little-endian bytes.
  void write_u64_le(std::uint64_t value);

  /// The hash of everything written so far; the hasher itself is unchanged.
  [[nodiscard]] std::uint64_t finish() const;

 private:
  struct State {
    std::uint64_t v0, v1, v2, v3;
  };
  void compress(std::uint64_t block);
  static void rounds(State& state, int count);

  int compression_rounds_;
  int finalization_rounds_;
  State state_;
  std::uint64_t tail_ = 0;         // bytes not yet forming a whole block, little-endian
  std::size_t tail_bytes_ = 0;     // how many of them, 0 to 7
  std::uint64_t total_bytes_ = 0;  // message length so far
};

/// SipHash-1-3 with both key halves 0: the same input gives the same value in
/// every run of the program.
[[nodiscard]] SipHasher siphash13_zero_key();

}  // namespace vidora
