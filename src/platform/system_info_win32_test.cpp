// The system facts and error texts as Windows gives them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/system_error.h"
#include "platform/system_info.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

TEST(SystemInfoWindows, ProcessorCountAndMemoryAreKnown) {
  std::optional<unsigned> count = logical_processor_count();
  ASSERT_TRUE(count.has_value());
  EXPECT_GE(*count, 1u);
  EXPECT_LE(*count, std::max(1u, std::thread::hardware_concurrency()));

  std::optional<std::uint64_t> memory = total_physical_memory();
  ASSERT_TRUE(memory.has_value());
  // Any machine that runs the program has more than 64 MiB.
  EXPECT_GT(*memory, std::uint64_t{64} << 20);
}

// A process held to fewer processors than the machine has counts those only.
TEST(SystemInfoWindows, ProcessorCountFollowsTheProcessAffinity) {
  HANDLE process = ::GetCurrentProcess();
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(process, &process_mask, &system_mask));
  // A zero mask means the process spans processor groups, where logical_processor_count falls back
  // to the active count, so the test needs a real mask.
  ASSERT_NE(process_mask, 0u);
  // Isolates the lowest set bit: for a mask of 0b1100, ~mask + 1 ends in 0b0100, and the AND
  // leaves 0b0100, a single processor.
  const DWORD_PTR lowest = process_mask & (~process_mask + 1);
  ASSERT_TRUE(::SetProcessAffinityMask(process, lowest));
  std::optional<unsigned> count = logical_processor_count();
  // The count is taken while pinned and the original mask restored before any expectation, so a
  // failing check never leaves the process on one processor.
  ASSERT_TRUE(::SetProcessAffinityMask(process, process_mask));
  EXPECT_EQ(count, 1u);
  // Once restored, the count must again equal the set bits of the original mask.
  EXPECT_EQ(logical_processor_count(), static_cast<unsigned>(std::popcount(process_mask)));
}

TEST(SystemInfoWindows, TempDirectoryIsTheSystemsAndExists) {
  fs::path temp = temp_directory();
  EXPECT_TRUE(temp.is_absolute()) << temp;
  EXPECT_TRUE(fs::is_directory(temp)) << temp;
  wchar_t buffer[MAX_PATH + 1];
  // GetTempPathW returns the length without the terminating null, which is what the wstring is
  // built from; MAX_PATH + 1 units is the size it needs at most.
  DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(temp, fs::path(std::wstring(buffer, length)));
}

TEST(SystemInfoWindows, ExecutablePathIsThisTestProgram) {
  std::optional<fs::path> path = executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute()) << *path;
  EXPECT_EQ(path->filename(), "core_tests.exe");
  EXPECT_TRUE(fs::is_regular_file(*path)) << *path;
}

TEST(SystemInfoWindows, EnvironmentValuesAreUtf8) {
  const std::string name = "VIDORA_SYSTEM_INFO_TEST_VARIABLE";
  // Copying each char into a wchar_t widens correctly only because the name is ASCII.
  const std::wstring wide_name(name.begin(), name.end());
  // Deleting a variable that does not exist fails with ERROR_ENVVAR_NOT_FOUND, accepted here so
  // the start state is unset either way.
  ASSERT_TRUE(::SetEnvironmentVariableW(wide_name.c_str(), nullptr) ||
              ::GetLastError() == ERROR_ENVVAR_NOT_FOUND);
  EXPECT_EQ(environment_variable(name), std::nullopt);

  // "valor com ação" in UTF-16, set through the wide interface.
  ASSERT_TRUE(::SetEnvironmentVariableW(wide_name.c_str(), L"valor com a\u00E7\u00E3o"));
  // The value set through the wide interface must come back as the same text in UTF-8.
  EXPECT_EQ(environment_variable(name), "valor com a\xC3\xA7\xC3\xA3o");
  // Names are not case-sensitive on Windows.
  EXPECT_EQ(environment_variable("vidora_system_info_test_variable"),
            "valor com a\xC3\xA7\xC3\xA3o");
  // A value longer than any first guess of a buffer (the system's limit is
  // 32767 characters).
  std::wstring long_value(20000, L'x');
  ASSERT_TRUE(::SetEnvironmentVariableW(wide_name.c_str(), long_value.c_str()));
  // environment_variable first asks Windows for the length and sizes its buffer from that, so all
  // 20000 characters must arrive; each ASCII 'x' narrows to one byte.
  std::optional<std::string> long_read = environment_variable(name);
  ASSERT_TRUE(long_read.has_value());
  EXPECT_EQ(long_read->size(), 20000u);
  EXPECT_EQ(long_read->find_first_not_of('x'), std::string::npos);
  ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
  EXPECT_EQ(environment_variable(name), std::nullopt);
}

TEST(SystemInfoWindows, ExecutablesEndInExe) { EXPECT_EQ(executable_suffix(), ".exe"); }

TEST(SystemErrorWindows, SystemMessageOnOneLineThenTheCode) {
  // What precedes the suffix must be non-empty, hold no CR or LF, and not end in a space, whatever
  // line break or padding the system text carries.
  for (DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS}) {
    const std::string text = SystemError{static_cast<int>(code)}.text();
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(suffix)) << text;
    const std::string message = text.substr(0, text.size() - suffix.size());
    EXPECT_FALSE(message.empty()) << code;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(message.back(), ' ') << text;
  }
}

TEST(SystemErrorWindows, UnknownCodeStillNamesTheCode) {
  // 0x7FFF0001 is 2147418113 in decimal, the number the suffix must show.
  std::string text = SystemError{0x7FFF0001}.text();
  EXPECT_TRUE(text.ends_with(" (os error 2147418113)")) << text;
  EXPECT_GT(text.size(), std::string(" (os error 2147418113)").size()) << text;
}

TEST(SystemErrorWindows, LibraryErrorsBecomeSystemCodes) {
  struct CodeCase {
    std::error_code error;
    int system_code;
  };
  // Generic codes map to their Win32 counterparts, a generic code with none becomes
  // ERROR_GEN_FAILURE, and a system-category code passes through unchanged.
  const std::vector<CodeCase> cases = {
      {{ENOENT, std::generic_category()}, ERROR_FILE_NOT_FOUND},
      {{ENOTDIR, std::generic_category()}, ERROR_DIRECTORY},
      {{EACCES, std::generic_category()}, ERROR_ACCESS_DENIED},
      {{EEXIST, std::generic_category()}, ERROR_ALREADY_EXISTS},
      {{EDOM, std::generic_category()}, ERROR_GEN_FAILURE},  // no system code for it
      {{ERROR_PATH_NOT_FOUND, std::system_category()}, ERROR_PATH_NOT_FOUND},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(system_error_from(c.error).code, c.system_code) << c.error.message();
  }
  // What std::filesystem reports for a folder that is not there.
  testing::TempDir dir;
  std::error_code error;
  // The error_code overload reports failure instead of throwing, giving the error as
  // std::filesystem produces it.
  fs::directory_iterator listing(dir / "missing", error);
  ASSERT_TRUE(error);
  const int code = system_error_from(error).code;
  // Both codes are accepted, as which one std::filesystem reports for a missing folder is up to
  // the library.
  EXPECT_TRUE(code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) << code;
}

TEST(SystemErrorWindows, LastErrorOfTheCallingThread) {
  testing::TempDir dir;
  const std::wstring missing = (dir.path() / "no-such-file").wstring();
  const DWORD attributes = ::GetFileAttributesW(missing.c_str());
  // Read straight after the call and before any assertion, so nothing in between can overwrite the
  // thread's last error.
  const SystemError error = last_system_error();
  ASSERT_EQ(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(error.code, static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(error.text(), SystemError{static_cast<int>(ERROR_FILE_NOT_FOUND)}.text());
}

}  // namespace
}  // namespace vidora
