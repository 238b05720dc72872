#include <windows.h>

#include <string>

#include "platform/opener.h"

namespace vidora {
namespace {

// "SystemRoot" as UTF-8, or nothing when it is unset or not valid UTF-16.
std::optional<std::string> system_root() {
  DWORD size = ::GetEnvironmentVariableW(L"SystemRoot", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring wide(size, L'\0');
  DWORD length = ::GetEnvironmentVariableW(L"SystemRoot", wide.data(), size);
  if (length >= size) return std::nullopt;  // changed between the two calls
  wide.resize(length);
  if (wide.empty()) return std::string();  // set, but to an empty value
  int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                        text.data(), bytes, nullptr, nullptr);
  return text;
}

}  // namespace

std::string opener_program() { return windows_explorer_program(system_root()); }

}  // namespace vidora
