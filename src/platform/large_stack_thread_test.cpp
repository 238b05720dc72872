#include "platform/large_stack_thread.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vidora {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kFrameBytes = 64 * 1024;

// Uses at least `frames` * 64 KiB of stack: each frame fills an array the
// compiler may not drop (volatile) and reads it again after the deeper call
// returns, so the frames cannot be folded into one by a tail call.
[[gnu::noinline]] int fill_stack(std::size_t frames) {
  volatile char block[kFrameBytes];
  for (std::size_t i = 0; i < kFrameBytes; i += 512) block[i] = static_cast<char>(frames);
  if (frames == 0) return block[0];
  return fill_stack(frames - 1) + block[kFrameBytes - 512];
}

TEST(LargeStackThread, RunsOnAnotherThreadAndIsDoneOnReturn) {
  std::thread::id worker;
  std::vector<int> made;
  auto ran = run_on_large_stack(8 * kMiB, [&] {
    worker = std::this_thread::get_id();
    for (int i = 0; i < 1000; ++i) made.push_back(i);
  });
  ASSERT_TRUE(ran) << ran.error().text();
  EXPECT_NE(worker, std::thread::id());
  EXPECT_NE(worker, std::this_thread::get_id());
  ASSERT_EQ(made.size(), 1000u);
  EXPECT_EQ(made.back(), 999);
}

// The stack is as large as asked for: deeper than Windows gives a thread
// (1 MiB), and in the last case deeper than any default a Linux thread gets
// (8 MiB, or 32 MiB without a stack limit). Sizes the system would refuse as
// they are (below its minimum, not whole pages) are rounded up, not refused.
TEST(LargeStackThread, WorkGetsTheStackItAskedFor) {
  struct Case {
    std::size_t stack_bytes;
    std::size_t used_bytes;
  };
  for (const Case& c : {Case{1, 0}, Case{8 * kMiB, 7 * kMiB}, Case{8 * kMiB + 1, 7 * kMiB},
                        Case{64 * kMiB, 60 * kMiB}}) {
    SCOPED_TRACE(std::to_string(c.stack_bytes) + " bytes of stack");
    bool done = false;
    auto ran = run_on_large_stack(c.stack_bytes, [&] {
      if (c.used_bytes > 0) (void)fill_stack(c.used_bytes / kFrameBytes);
      done = true;
    });
    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_TRUE(done);
  }
}

// Whatever the work throws arrives as it was thrown, standard or not.
TEST(LargeStackThread, ExceptionFromTheWorkReachesTheCaller) {
  struct NotAStandardException {
    int code;
  };
  try {
    (void)run_on_large_stack(8 * kMiB, [] { throw std::runtime_error("decoder gave up"); });
    ADD_FAILURE() << "nothing was thrown";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "decoder gave up");
  }
  try {
    (void)run_on_large_stack(8 * kMiB, [] { throw NotAStandardException{42}; });
    ADD_FAILURE() << "nothing was thrown";
  } catch (const NotAStandardException& thrown) {
    EXPECT_EQ(thrown.code, 42);
  }
}

}  // namespace
}  // namespace vidora
