#include "core/random_tag.h"

#include <fmt/format.h>

#include <cstdint>
#include <random>

namespace vidora {

std::string random_tag() {
  std::random_device random;
  // Two draws fill the high and low halves. {:016x} zero-pads to exactly 16 digits.
  return fmt::format("{:016x}", (std::uint64_t{random()} << 32) ^ random());
}

}  // namespace vidora
