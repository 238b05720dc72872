// Operating-system errors as values.
#pragma once

#include <string>

namespace vidora {

/// An error code of the operating system (errno on POSIX, GetLastError or a
/// Winsock code on Windows).
struct SystemError {
  int code = 0;

  /// The system's message for the code followed by " (os error N)", for
  /// example "No such file or directory (os error 2)".
  [[nodiscard]] std::string text() const;
};

/// The calling thread's last error code.
[[nodiscard]] SystemError last_system_error();

}  // namespace vidora
