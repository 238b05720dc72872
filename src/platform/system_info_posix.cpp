#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/system_info.h"

namespace vidora {

std::optional<unsigned> logical_processor_count() {
  // The processors this process may run on, which a container or taskset can
  // make fewer than the machine has.
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) return static_cast<unsigned>(online);
  return std::nullopt;
}

std::optional<std::uint64_t> total_physical_memory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

std::filesystem::path temp_directory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::temp_directory_path(error);
  if (error) return "/tmp";
  return path;
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  // Once an update has renamed a new file over the running one, the link
  // names the old, gone file as "<path> (deleted)"; the executable at the
  // program's path is then the new one.
  constexpr std::string_view kDeleted = " (deleted)";
  const std::string text = path.string();
  if (text.ends_with(kDeleted) && !std::filesystem::exists(path, error)) {
    std::filesystem::path replaced = text.substr(0, text.size() - kDeleted.size());
    if (std::filesystem::exists(replaced, error)) return replaced;
  }
  return path;
}

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string_view executable_suffix() { return ""; }

}  // namespace vidora
