// MP4 boxes made by hand, for tests of code that reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidora::testing {

/// `value` as `bytes` big-endian bytes.
inline std::string big_endian(std::uint64_t value, int bytes) {
  std::string text;
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    text.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return text;
}

/// A box with a 32-bit size, or the size given (which may lie).
inline std::string box(std::string_view type, std::string_view payload,
                       std::optional<std::uint64_t> declared = std::nullopt) {
  return big_endian(declared.value_or(8 + payload.size()), 4) + std::string(type) +
         std::string(payload);
}

/// A box with a 64-bit size after its type (the 32-bit size then reads 1).
inline std::string large_box(std::string_view type, std::string_view payload,
                             std::optional<std::uint64_t> declared = std::nullopt) {
  return big_endian(1, 4) + std::string(type) +
         big_endian(declared.value_or(16 + payload.size()), 8) + std::string(payload);
}

/// A track of the index: its handler ("vide", "soun") and, in a sample-size
/// box of type `sizes_box` ("stsz" or "stz2"), its number of samples.
inline std::string track_box(std::string_view handler, std::uint32_t samples,
                             std::string_view sizes_box = "stsz") {
  const std::string full_box_start(4, '\0');  // version and flags
  const std::string hdlr =
      box("hdlr", full_box_start + big_endian(0, 4) + std::string(handler) + std::string(13, '\0'));
  const std::string sizes =
      box(sizes_box, full_box_start + big_endian(0, 4) + big_endian(samples, 4) +
                         std::string(4 * samples, '\0'));
  return box("trak", box("tkhd", std::string(84, '\0')) +
                         box("mdia", box("mdhd", std::string(24, '\0')) + hdlr +
                                         box("minf", box("stbl", sizes))));
}

}  // namespace vidora::testing
