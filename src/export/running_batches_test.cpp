/*
 * Checks that the count stays set while any of several overlapping marks lives, and that a default
 * mark counts in the process-wide count read by export_running.
 */
#include "export/running_batches.h"

#include <gtest/gtest.h>

#include <optional>

namespace vidora {
namespace {

TEST(RunningBatches, StaysSetUntilTheLastOverlappingBatchEnds) {
  RunningBatches batches;
  EXPECT_FALSE(batches.any());
  std::optional<RunningBatchMark> first(std::in_place, batches);
  std::optional<RunningBatchMark> second(std::in_place, batches);
  EXPECT_TRUE(batches.any());
  first.reset();
  EXPECT_TRUE(batches.any());
  second.reset();
  EXPECT_FALSE(batches.any());
}

TEST(RunningBatches, AMarkSetsTheProcessFlag) {
  RunningBatchMark mark;
  EXPECT_TRUE(export_running());
}

}  // namespace
}  // namespace vidora
