// Operating-system errors as values.
#pragma once

#include <string>
#include <system_error>

namespace vidora {

/// An error code of the operating system (errno on POSIX, GetLastError or a
/// Winsock code on Windows).
struct SystemError {
  int code = 0;

  /// The system's message for the code followed by " (os error N)", for
  /// example "No such file or directory (os error 2)".
  [[nodiscard]] std::string text() const;
};

/// The system's error behind a failed standard-library call, such as one of
/// std::filesystem. On Windows the library reports some failures as C
/// runtime codes (errno values of the generic category), which are mapped to
/// the system codes they stand for, so that their text is the system's.
[[nodiscard]] SystemError system_error_from(const std::error_code& error);

/// The calling thread's last error code.
[[nodiscard]] SystemError last_system_error();

}  // namespace vidora
