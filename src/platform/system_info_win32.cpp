#include <windows.h>

#include <bit>
#include <system_error>
#include <vector>

#include "platform/system_info.h"
#include "platform/win32_text.h"

namespace vidora {

std::optional<unsigned> logical_processor_count() {
  // The processors this process may run on, which an affinity mask (a job,
  // "start /affinity") can make fewer than the machine has. The masks are
  // zero for a process whose threads span processor groups; it may then run
  // on all of them.
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) &&
      process_mask != 0) {
    return static_cast<unsigned>(std::popcount(process_mask));
  }
  DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (count == 0) return std::nullopt;
  return static_cast<unsigned>(count);
}

std::optional<std::uint64_t> total_physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullTotalPhys;
}

std::filesystem::path temp_directory() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::temp_directory_path(error);
  if (error) return std::filesystem::path(L"C:\\Windows\\Temp");
  return path;
}

std::optional<std::filesystem::path> executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> environment_variable(const std::string& name) {
  std::wstring wide_name = win32::widen(name);
  DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring value(length, L'\0');
  length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
  value.resize(length);
  return win32::narrow(value);
}

std::string_view executable_suffix() { return ".exe"; }

}  // namespace vidora
