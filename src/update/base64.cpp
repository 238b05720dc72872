/*
 * Decodes standard-alphabet Base64 strictly. A 256-entry table built at compile time maps each
 * byte to its 6-bit value, or to -1. Trailing padding is first checked against the text's length;
 * then the values are packed into bytes, and any unused low bits must be zero.
 */
#include "update/base64.h"

#include <array>
#include <cstdint>

namespace vidora::update {
namespace {

constexpr std::int8_t kNotInAlphabet = -1;

constexpr std::array<std::int8_t, 256> make_sextets() {
  std::array<std::int8_t, 256> sextets{};
  sextets.fill(kNotInAlphabet);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    sextets[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return sextets;
}

constexpr std::array<std::int8_t, 256> kSextets = make_sextets();

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  std::string_view digits = text;
  std::size_t padding = 0;
  while (!digits.empty() && digits.back() == '=') {
    digits.remove_suffix(1);
    ++padding;
  }
  // Padded text comes in whole groups of four; unpadded text has none.
  if (padding != 0 && (padding > 2 || text.size() % 4 != 0)) return std::nullopt;
  // Digits left over after whole groups number 0, 2 or 3. One character carries only 6 bits, no
  // whole byte. For example, "Zg==" has a tail of 2, so it needs a padding of 4 - 2 = 2.
  const std::size_t tail = digits.size() % 4;
  if (tail == 1) return std::nullopt;
  if (padding != 0 && padding != 4 - tail) return std::nullopt;

  std::string bytes;
  bytes.reserve(digits.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char c : digits) {
    const std::int8_t sextet = kSextets[static_cast<unsigned char>(c)];
    if (sextet == kNotInAlphabet) return std::nullopt;
    // Unsigned shifts drop the high bits harmlessly, since only the lowest bit_count bits are read
    // afterwards.
    bits = bits << 6 | static_cast<std::uint32_t>(sextet);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<char>(bits >> bit_count & 0xff));
    }
  }
  // Two characters give 12 bits: one byte and 4 bits left over, and those 4 must be zero.
  if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace vidora::update
