#define WIN32_LEAN_AND_MEAN
#include <fmt/format.h>
#include <windows.h>

#include "platform/system_error.h"
#include "platform/win32_text.h"

namespace vidora {

std::string SystemError::text() const {
  wchar_t* buffer = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(buffer, length) : L"Unknown error";
  if (buffer != nullptr) ::LocalFree(buffer);
  // System messages end with CR LF, which must not reach a one-line text.
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return fmt::format("{} (os error {})", win32::narrow(message), code);
}

SystemError last_system_error() { return SystemError{static_cast<int>(::GetLastError())}; }

}  // namespace vidora
