#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "platform/system_error.h"

namespace vidora {

std::string SystemError::text() const {
  char buffer[256];
  // GNU strerror_r returns the message, which need not live in `buffer`.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, code);
}

// Both categories hold errno values here.
SystemError system_error_from(const std::error_code& error) { return SystemError{error.value()}; }

SystemError last_system_error() { return SystemError{errno}; }

}  // namespace vidora
