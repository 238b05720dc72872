#include "platform/self_restart.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "test_lines.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Fields of the second run's report, split at the NUL after each.
std::vector<std::string> fields_of(const std::string& report) {
  return testing::split_at(report, '\0');
}

// The second run is nobody's child the test can wait for. Its standard error
// is the first run's, which the test reads to its end, so the report is
// normally there already; the deadline covers a second run that lost it.
bool await_file(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class SelfRestartTest : public ::testing::Test {
 protected:
  // Runs a copy of the helper from the test's folder, so that a case may
  // replace or remove the copy's file while it runs.
  CapturedRun run_helper(const std::string& mode, const Args& extra) {
    const fs::path helper = dir_ / "restart_once";
    fs::copy_file(VIDORA_RESTART_ONCE, helper, fs::copy_options::overwrite_existing);
    Args args = {mode, report_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = run_and_capture(helper.string(), args);
    EXPECT_TRUE(run) << (run ? "" : run.error().text());
    return run ? *run : CapturedRun{-1, {}, {}};
  }

  testing::TempDir dir_;
  fs::path report_ = dir_ / "report";
};

TEST_F(SelfRestartTest, SecondRunGetsExactlyTheArguments) {
  struct Case {
    const char* what;
    std::string mode;
    Args extra;
  };
  const Case cases[] = {
      {"no more arguments", "first", {}},
      {"blanks and quotes",
       "first",
       {"two words", "say \"hi\"", "it's", "", "  ", "back\\slash\\\"", "--flag=a b", "ação"}},
      // An update has renamed a new file over the running one.
      {"after the file was replaced", "updated", {"--updated"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(report_);
    CapturedRun first = run_helper(c.mode, c.extra);
    ASSERT_EQ(first.exit_code, 0) << first.error;
    // Only the first run's own output: the second run's is discarded, while
    // its standard error is the first run's.
    EXPECT_EQ(first.output.find("second run"), std::string::npos) << first.output;
    EXPECT_NE(first.error.find("error of the second run\n"), std::string::npos) << first.error;
    ASSERT_TRUE(await_file(report_)) << "the second run did not report";

    std::vector<std::string> fields = fields_of(testing::read_file(report_));
    ASSERT_GE(fields.size(), 2u);
    EXPECT_NE(std::stol(fields[0]), std::stol(first.output)) << "the same process ran twice";
    EXPECT_EQ(fields[1], "empty") << "standard input";
    Args expected = {"second", report_.string()};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Args(fields.begin() + 2, fields.end()), expected);
  }
}

TEST_F(SelfRestartTest, ExecutableThatIsGoneIsAnError) {
  CapturedRun first = run_helper("removed", {});
  EXPECT_EQ(first.exit_code, 1) << first.error;
  // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
  EXPECT_NE(first.error.find("(os error 2)"), std::string::npos) << first.error;
}

}  // namespace
}  // namespace vidora
