/*
 * Table-driven checks of size_worker_pool. Each case gives processors, encoder kind, memory and
 * video count with the expected workers and filter threads, and expect_pools runs each one under a
 * trace naming its inputs. The tables cover the examples, each family's cap, few processors,
 * unknown figures, the memory cap and the bounds set by the video count.
 */
#include "export/worker_pool_size.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidora {
namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct PoolCase {
  std::optional<unsigned> processors;
  EncoderKind kind;
  std::optional<std::uint64_t> memory_bytes;
  std::size_t videos;
  WorkerPool expected;
};

void expect_pools(const std::vector<PoolCase>& cases) {
  for (const PoolCase& c : cases) {
    // Unknown processors and memory print as 0 in the trace, the same as reported zeros.
    SCOPED_TRACE(::testing::Message()
                 << c.processors.value_or(0) << " processors, kind " << static_cast<int>(c.kind)
                 << ", " << c.memory_bytes.value_or(0) << " bytes, " << c.videos << " videos");
    WorkerPool pool = size_worker_pool(c.processors, c.kind, c.memory_bytes, c.videos);
    EXPECT_EQ(pool.workers, c.expected.workers);
    EXPECT_EQ(pool.filter_threads, c.expected.filter_threads);
  }
}

TEST(WorkerPoolSize, TheDocumentedExamples) {
  expect_pools({
      {8, EncoderKind::kNvenc, 16 * kGiB, 10, {4, 2}},
      {16, EncoderKind::kNvenc, 32 * kGiB, 10, {5, 3}},
      {16, EncoderKind::kNvenc, 32 * kGiB, 2, {2, 4}},
      {8, EncoderKind::kNvenc, 4 * kGiB, 10, {2, 4}},
      {8, EncoderKind::kNvenc, 8 * kGiB, 10, {3, 2}},
      {4, EncoderKind::kX264, 8 * kGiB, 10, {2, 2}},
      {12, EncoderKind::kX264, 16 * kGiB, 10, {4, 3}},
      {24, EncoderKind::kAmf, 64 * kGiB, 20, {4, 4}},
      {8, EncoderKind::kNvenc, 16 * kGiB, 1, {1, 4}},
  });
}

TEST(WorkerPoolSize, EachFamilyHasItsCap) {
  expect_pools({
      {64, EncoderKind::kVideoToolbox, std::nullopt, 100, {6, 4}},
      {64, EncoderKind::kNvenc, std::nullopt, 100, {5, 4}},
      {64, EncoderKind::kAmf, std::nullopt, 100, {4, 4}},
      {64, EncoderKind::kQuickSync, std::nullopt, 100, {4, 4}},
      {64, EncoderKind::kX264, std::nullopt, 100, {4, 4}},
  });
}

TEST(WorkerPoolSize, FewProcessorsStillRunTwoEncodes) {
  expect_pools({
      // Hardware: half the processors, but at least 2.
      {1, EncoderKind::kNvenc, std::nullopt, 10, {2, 2}},
      {4, EncoderKind::kNvenc, std::nullopt, 10, {2, 2}},
      {5, EncoderKind::kNvenc, std::nullopt, 10, {3, 2}},
      // Software: a third, 2 until the third reaches 3.
      {8, EncoderKind::kX264, std::nullopt, 10, {2, 4}},
      {9, EncoderKind::kX264, std::nullopt, 10, {3, 3}},
  });
}

TEST(WorkerPoolSize, UnknownFiguresFallBack) {
  expect_pools({
      // Processors unknown (or reported as 0) count as 4.
      {std::nullopt, EncoderKind::kNvenc, std::nullopt, 10, {2, 2}},
      {0, EncoderKind::kNvenc, std::nullopt, 10, {2, 2}},
      {std::nullopt, EncoderKind::kX264, 64 * kGiB, 1, {1, 4}},
      // Memory unknown or 0: no memory cap.
      {16, EncoderKind::kNvenc, 0, 10, {5, 3}},
  });
}

TEST(WorkerPoolSize, MemoryCapsThePool) {
  expect_pools({
      // Below 5 GiB counts as 4 GiB, which gives 1, raised to 2.
      {16, EncoderKind::kNvenc, 1, 10, {2, 4}},
      {16, EncoderKind::kNvenc, 5 * kGiB - 1, 10, {2, 4}},
      {16, EncoderKind::kNvenc, 5 * kGiB, 10, {2, 4}},
      // 0.4 per whole GiB: 7.9 GiB is 7 GiB, which allows 2; 8 GiB allows 3.
      {16, EncoderKind::kNvenc, 8 * kGiB - 1, 10, {2, 4}},
      {16, EncoderKind::kNvenc, 8 * kGiB, 10, {3, 4}},
      {16, EncoderKind::kNvenc, 10 * kGiB, 10, {4, 4}},
  });
}

TEST(WorkerPoolSize, NeverMoreWorkersThanVideosButAlwaysOne) {
  expect_pools({
      {16, EncoderKind::kNvenc, std::nullopt, 3, {3, 4}},
      {16, EncoderKind::kNvenc, std::nullopt, 0, {1, 4}},
  });
}

}  // namespace
}  // namespace vidora
