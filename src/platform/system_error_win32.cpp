#include <fmt/format.h>
#include <windows.h>

#include <cerrno>
#include <utility>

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

SystemError system_error_from(const std::error_code& error) {
  if (error.category() != std::generic_category()) return SystemError{error.value()};
  // The codes the C runtime itself maps system errors to, taken back.
  static constexpr std::pair<int, DWORD> kSystemCodes[] = {
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_DIRECTORY},
      {EACCES, ERROR_ACCESS_DENIED},
      {EISDIR, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {ENOSPC, ERROR_DISK_FULL},
      {EROFS, ERROR_WRITE_PROTECT},
      {EXDEV, ERROR_NOT_SAME_DEVICE},
      {EBUSY, ERROR_BUSY},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EIO, ERROR_IO_DEVICE},
      {EBADF, ERROR_INVALID_HANDLE},
      {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& [c_code, system_code] : kSystemCodes) {
    if (c_code == error.value()) return SystemError{static_cast<int>(system_code)};
  }
  // No system code stands for it: the generic one is the best there is.
  return SystemError{ERROR_GEN_FAILURE};
}

SystemError last_system_error() { return SystemError{static_cast<int>(::GetLastError())}; }

}  // namespace vidora
