// Errors as plain values.
//
// Every fallible operation of the core returns `Expected<T>`: either its value
// or an `Error` carrying one ready-to-show text. Errors travel upward to the
// command that reports them; no exception crosses a subsystem boundary.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vidora {

struct Error {
  std::string message;
};

template <typename T>
using Expected = std::expected<T, Error>;

/// Shorthand for `std::unexpected(Error{text})`.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace vidora
