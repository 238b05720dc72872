/*
 * Tests the error-output helpers: which lines count as a hardware decoding failure, how the tail
 * is cut back at a UTF-8 character boundary, how the last error line is picked and shortened, and
 * how the reader handles a real child process's error pipe. The reader test runs a shell script
 * that writes to its error output, once with watching on and once with it off.
 */
#include "export/stderr_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "test_support.h"

namespace vidora {
namespace {

TEST(StderrTailTest, HardwareFailureLines) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[h264 @ 0x1] Hardware accelerator failed to decode picture\n", true},
      {"Error while decoding stream #0:0: Invalid data found\n", true},
      {"HWACCEL INITIALISATION RETURNED ERROR\n", true},
      {"hwaccel initialization returned error -22\n", true},
      {"Device creation failed: -542398533.\n", true},
      {"[AVHWDeviceContext] cu->cuInit(0) failed -> CUDA_ERROR_NO_DEVICE\n", true},
      {"Error creating a CUDA context\n", true},
      {"decode error rate 1 exceeds maximum 0.666667\n", true},
      {"No decoder surfaces left\n", true},
      {"Failed setup for format cuda: hwaccel initialisation returned error.\n", true},
      {"Error submitting packet to decoder: Invalid data\n", true},
      {"No frame decoded\n", true},
      {"decoding error\n", true},
      {"Failed to decode\n", true},
      // Only A-Z are lowered: a non-ASCII look-alike does not match.
      {"ERROR WH\u0130LE DECODING\n", false},
      {"Conversion failed!\n", false},
      {"", false},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(is_hw_decode_failure(line), expected) << line;
  }
  // Each listed pattern must match by itself, which holds only while every entry stays lower case.
  for (std::string_view pattern : kHwDecodeFailurePatterns) {
    EXPECT_TRUE(is_hw_decode_failure(pattern)) << pattern;
  }
}

TEST(StderrTailTest, TailKeepsItsEndAtACharacterBoundary) {
  struct Case {
    std::string name;
    std::string before;
    std::string line;
    std::string expected;
  };
  const std::string two_byte = "\u00e9";  // 2 bytes
  std::string limit(kTailLimitBytes, 'a');
  // 6000 bytes, then one more: the last 3000 would begin in the middle of
  // a 2-byte character, so the kept part starts at the next character.
  std::string odd = std::string(3000, 'a');
  for (int i = 0; i < 1500; ++i) odd += two_byte;
  // The second case is 5999 + 1 = 6000 bytes, not over the limit, so it is kept whole. The third
  // is 6001 bytes, so the cut starts at 6001 - 3000 = 3001, which leaves 2999 'a's and the 'b'.
  const std::vector<Case> cases = {
      {"short lines accumulate", "one\n", "two\n", "one\ntwo\n"},
      {"exactly the limit is kept", limit.substr(1), "b", limit.substr(1) + "b"},
      {"one byte over cuts to the last 3000", limit, "b",
       std::string(kTailKeepBytes - 1, 'a') + "b"},
      {"boundary inside a character", odd, "b", (odd + "b").substr(3002)},
  };
  for (const Case& c : cases) {
    std::string tail = c.before;
    append_to_tail(tail, c.line);
    EXPECT_TRUE(tail == c.expected) << c.name << ": " << tail.size() << " bytes kept";
    EXPECT_TRUE(is_valid_utf8(tail)) << c.name;
    EXPECT_LE(tail.size(), kTailLimitBytes) << c.name;
  }
  // However long the output, the tail stays bounded.
  std::string tail;
  // A thousand appends go past the limit many times, and the newest line must still be whole at
  // the end.
  for (int i = 0; i < 1000; ++i) append_to_tail(tail, "line " + std::to_string(i) + "\n");
  EXPECT_LE(tail.size(), kTailLimitBytes);
  EXPECT_TRUE(tail.ends_with("line 999\n"));
}

TEST(StderrTailTest, LastErrorLine) {
  const std::string e_acute = "\u00e9";
  std::string long_ascii(200, 'x');
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += e_acute;
  std::string cut_text;
  for (int i = 0; i < 160; ++i) cut_text += e_acute;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"\n\n  \n", ""},
      {"first\nsecond\n", "second"},
      {"first\nlast one\n\n   \n\t\n", "last one"},
      {"windows\r\nline\r\n", "line"},
      {"  padded  \n", "padded"},
      {"no line end", "no line end"},
      {long_ascii + "\n", std::string(160, 'x')},
      {long_text + "\n", cut_text},  // characters, not bytes
  };
  for (const auto& [tail, expected] : cases) EXPECT_EQ(last_error_line(tail), expected) << tail;
}

TEST(StderrTailTest, ReaderKeepsLinesAndWatchesOnlyWhenAsked) {
  VIDORA_SKIP_WITHOUT_STAND_INS();
  testing::TempDir dir;
  // Invalid UTF-8 becomes U+FFFD; the failure line sits among others.
  const auto script = testing::write_script(
      dir / "noisy", "printf 'first\\n\\377bad\\nError while decoding stream\\nlast' >&2\n");
  // The tail is the same both times; only the flag depends on `watch`. The byte \377 becomes
  // U+FFFD, and the final "last" keeps no line end because the script printed none.
  for (bool watch : {true, false}) {
    ProcessOptions options;
    options.error = OutputMode::kPipe;
    auto process = Process::start(script.string(), {}, options);
    ASSERT_TRUE(process);
    std::atomic<bool> hw_failed = false;
    std::string tail = stderr_tail_reader(process->take_error(), hw_failed, watch);
    EXPECT_EQ(tail, "first\n\uFFFDbad\nError while decoding stream\nlast");
    EXPECT_EQ(hw_failed.load(), watch);
    // The pipe is read to its end before waiting on the process, so the child cannot stall on a
    // full error pipe.
    ASSERT_TRUE(process->wait());
  }
}

}  // namespace
}  // namespace vidora
