/*
 * Checks the portable system queries and SystemError texts against a Linux host: processor count,
 * memory, temp directory, the running binary's path, environment lookup, the empty executable
 * suffix, and error texts of the form message then " (os error N)".
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_error.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

TEST(SystemInfo, ProcessorCountIsAtLeastOne) {
  std::optional<unsigned> count = logical_processor_count();
  ASSERT_TRUE(count.has_value());
  // hardware_concurrency may return 0 when it cannot tell, so the upper bound is never below 1.
  EXPECT_GE(*count, 1u);
  // Never more than the machine has.
  EXPECT_LE(*count, std::max(1u, std::thread::hardware_concurrency()));
}

TEST(SystemInfo, PhysicalMemoryIsKnown) {
  std::optional<std::uint64_t> memory = total_physical_memory();
  ASSERT_TRUE(memory.has_value());
  EXPECT_GT(*memory, 0u);
}

TEST(SystemInfo, TempDirectoryExists) {
  fs::path temp = temp_directory();
  EXPECT_FALSE(temp.empty());
  EXPECT_TRUE(fs::is_directory(temp)) << temp;
}

TEST(SystemInfo, ExecutablePathIsThisTestBinary) {
  std::optional<fs::path> path = executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute()) << *path;
  EXPECT_EQ(path->filename(), "core_tests");
  // /proc/self/exe links to the running binary, so equivalence shows the path names this very file
  // and not merely one with the same name.
  EXPECT_TRUE(fs::equivalent(*path, "/proc/self/exe"));
}

TEST(SystemInfo, EnvironmentLookup) {
  const std::string name = "VIDORA_SYSTEM_INFO_TEST_VARIABLE";
  ::unsetenv(name.c_str());
  // After the unset above, a variable inherited from the environment cannot decide the result; an
  // absent variable must give nullopt, not an empty string.
  EXPECT_EQ(environment_variable(name), std::nullopt);
  ::setenv(name.c_str(), "valor com ação", 1);
  EXPECT_EQ(environment_variable(name), "valor com ação");
  // Set but empty is not the same as unset.
  ::setenv(name.c_str(), "", 1);
  EXPECT_EQ(environment_variable(name), "");
  ::unsetenv(name.c_str());
  // Names are case-sensitive here.
  ::setenv(name.c_str(), "x", 1);
  EXPECT_EQ(environment_variable("vidora_system_info_test_variable"), std::nullopt);
  ::unsetenv(name.c_str());
}

TEST(SystemInfo, NoExecutableSuffixOnThisSystem) { EXPECT_EQ(executable_suffix(), ""); }

struct ErrorTextCase {
  int code;
  std::string text;
};

TEST(SystemError, MessageThenCodeInDecimal) {
  const std::vector<ErrorTextCase> cases = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EACCES, "Permission denied (os error 13)"},
      {EADDRINUSE, "Address already in use (os error 98)"},
      {ECONNREFUSED, "Connection refused (os error 111)"},
      {EPIPE, "Broken pipe (os error 32)"},
  };
  // Each code must give the C library's message followed by its decimal value; the numbers are
  // Linux errno values.
  for (const ErrorTextCase& c : cases) EXPECT_EQ(SystemError{c.code}.text(), c.text);
}

TEST(SystemError, UnknownCodeStillNamesTheCode) {
  std::string text = SystemError{99999}.text();
  EXPECT_TRUE(text.ends_with(" (os error 99999)")) << text;
  EXPECT_GT(text.size(), std::string(" (os error 99999)").size()) << text;
}

TEST(SystemError, LastErrorOfTheCallingThread) {
  ASSERT_EQ(::access("/vidora/no/such/path", F_OK), -1);
  // access sets errno to ENOENT on failure; last_system_error is read twice and must report the
  // same code and text both times.
  EXPECT_EQ(last_system_error().code, ENOENT);
  EXPECT_EQ(last_system_error().text(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace vidora
