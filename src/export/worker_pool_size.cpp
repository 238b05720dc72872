/*
 * Sizes an export batch's pool in three steps. It takes a share of the processors for the encoder
 * family, caps it by memory and then by the number of videos, and never goes below 1. The
 * processors are then divided among the workers as filter threads, 2 to 4 each.
 */
#include "export/worker_pool_size.h"

#include <algorithm>

namespace vidora {
namespace {

constexpr unsigned kUnknownProcessors = 4;
constexpr std::uint64_t kGibibyte = std::uint64_t{1} << 30;

unsigned hardware_cap(EncoderKind kind) {
  switch (kind) {
    case EncoderKind::kVideoToolbox:
      return 6;
    case EncoderKind::kNvenc:
      return 5;
    case EncoderKind::kAmf:
    case EncoderKind::kQuickSync:
    case EncoderKind::kX264:
      break;
  }
  return 4;
}

unsigned pool_for_encoder(unsigned processors, EncoderKind kind) {
  if (kind == EncoderKind::kX264) {
    // Each software encode spreads over several processors by itself.
    unsigned third = processors / 3;
    // 12 processors give a third of 4, which is kept. 8 give 2, below 3, which becomes the floor
    // of 2.
    return third < 3 ? 2 : std::min(third, 4u);
  }
  unsigned half = (processors + 1) / 2;
  // 5 processors give (5+1)/2 = 3, and 4 give 2. 64 give 32, which the family's cap cuts down.
  return std::min(half >= 3 ? half : 2, hardware_cap(kind));
}

// 0.4 encodes per GiB, machines below 5 GiB counted as 4 GiB, at least 2.
std::uint64_t memory_cap(std::uint64_t total_memory_bytes) {
  std::uint64_t gibibytes = total_memory_bytes < 5 * kGibibyte ? 4 : total_memory_bytes / kGibibyte;
  // Integer division rounds down: 8 GiB gives 80/25 = 3.
  std::uint64_t cap = gibibytes * 10 / 25;
  return cap < 3 ? 2 : cap;
}

}  // namespace

WorkerPool size_worker_pool(std::optional<unsigned> processors, EncoderKind kind,
                            std::optional<std::uint64_t> total_memory_bytes, std::size_t videos) {
  unsigned count = processors.value_or(0) > 0 ? *processors : kUnknownProcessors;
  std::uint64_t pool = pool_for_encoder(count, kind);
  if (total_memory_bytes.value_or(0) > 0) pool = std::min(pool, memory_cap(*total_memory_bytes));
  pool = std::max<std::uint64_t>(std::min<std::uint64_t>(pool, videos), 1);

  WorkerPool result;
  result.workers = static_cast<unsigned>(pool);
  // workers is at least 1 here, so the division is defined. 16 processors over 5 workers give 3.
  result.filter_threads = std::clamp(count / result.workers, 2u, 4u);
  return result;
}

}  // namespace vidora
