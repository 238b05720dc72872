// Test helper: starts itself anew once, and the second run reports on itself.
//
//   restart_once first <file> [arguments...]
//       prints its pid on standard output, starts itself anew with
//       "second <file> [arguments...]" and exits 0 (1 when that fails).
//   restart_once updated <file> [arguments...]
//       first replaces its own executable file with a copy of it, as an
//       update does, then does what "first" does.
//   restart_once removed <file>
//       first takes its own executable file away, then does what "first"
//       does, which should fail.
//   restart_once second <file> [arguments...]
//       writes "something" to each of its outputs, then writes into <file>:
//       its pid, what reading its standard input gave ("empty", "data" or
//       "unreadable") and each of its arguments, each ended by a NUL byte.
//       The file appears at once, complete (written aside, then renamed).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/native_path.h"
#include "platform/program_arguments.h"
#include "platform/self_restart.h"
#include "platform/system_info.h"

namespace fs = std::filesystem;

namespace {

int report_and_exit(const std::vector<std::string>& argv) {
  std::fputs("output of the second run\n", stdout);
  std::fputs("error of the second run\n", stderr);
  char byte;
  ssize_t got = ::read(STDIN_FILENO, &byte, 1);
  const char* input = got == 0 ? "empty" : got > 0 ? "data" : "unreadable";
  const fs::path target = vidora::path_from_utf8(argv[2]);
  const fs::path aside = vidora::path_from_utf8(argv[2] + ".partial");
  {
    std::ofstream out(aside, std::ios::binary);
    out << ::getpid() << '\0' << input << '\0';
    for (std::size_t i = 1; i < argv.size(); ++i) out << argv[i] << '\0';
    if (!out.flush()) return 1;
  }
  std::error_code error;
  fs::rename(aside, target, error);
  return error ? 1 : 0;
}

// Puts a copy of the running executable in its place, the way an update
// puts in a new version: renamed over it where the system allows that, or
// with the running file moved aside first where it does not.
bool replace_own_file(const fs::path& executable) {
  const fs::path fresh = executable.string() + ".new";
  std::error_code error;
  if (!fs::copy_file(executable, fresh, fs::copy_options::overwrite_existing, error)) return false;
  fs::rename(fresh, executable, error);
  if (!error) return true;
  fs::rename(executable, executable.string() + ".old", error);
  if (error) return false;
  fs::rename(fresh, executable, error);
  return !error;
}

// Takes the running executable's file away: moved aside, then removed where
// the system allows removing a running program's file.
bool remove_own_file(const fs::path& executable) {
  const fs::path gone = executable.string() + ".gone";
  std::error_code error;
  fs::rename(executable, gone, error);
  if (error) return false;
  fs::remove(gone, error);
  return true;
}

}  // namespace

int main(int argc, char** raw_argv) {
  vidora::use_binary_standard_streams();
  // Indexed as main's own: the program's name first.
  std::vector<std::string> argv = vidora::program_arguments(argc, raw_argv);
  argv.insert(argv.begin(), "restart_once");
  if (argv.size() < 3) {
    std::fputs("usage: restart_once first|updated|removed|second <file> [arguments...]\n", stderr);
    return 2;
  }
  const std::string_view mode = argv[1];
  if (mode == "second") return report_and_exit(argv);

  std::optional<fs::path> executable = vidora::executable_path();
  if (!executable) return 2;
  if (mode == "updated" && !replace_own_file(*executable)) return 2;
  if (mode == "removed" && !remove_own_file(*executable)) return 2;

  std::printf("%d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  std::vector<std::string> arguments = {"second"};
  arguments.insert(arguments.end(), argv.begin() + 2, argv.end());
  auto started = vidora::start_program_anew(arguments);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().text().c_str());
    return 1;
  }
  return 0;
}
