// Errors as plain values.
//
// Every fallible operation of the core returns `Expected<T>`: either its value
// or an `Error` carrying a kind and one ready-to-show text. Callers that must
// tell failures apart (a cancel from a crash, a missing entry from a broken
// lock) test the kind; the text is only ever shown or passed on. Errors travel
// upward to the command that reports them; no exception crosses a subsystem
// boundary.
//
// Thread safety: plain values, safe to copy and move between threads.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace vidora {

enum class ErrorKind {
  kInvalid,
  /// The ordinary failure: the message says what went wrong.
  kFailed,
  /// The work was stopped on request before it finished.
  kCancelled,
  /// Hardware decoding broke down; the same work may still succeed without it.
  kHardwareFailed,
  /// Nothing is known under the name that was asked for.
  kNotFound,
  /// A lock was left by a holder that failed, so the data behind it cannot be
  /// trusted.
  kPoisoned,
};

struct Error {
  /// An ordinary failure (`kFailed`) with `text` as its message.
  explicit Error(std::string text) : Error(ErrorKind::kFailed, std::move(text)) {}
  Error(ErrorKind error_kind, std::string text) : kind(error_kind), message(std::move(text)) {}

  [[nodiscard]] bool is_failed() const { return kind == ErrorKind::kFailed; }
  [[nodiscard]] bool is_cancelled() const { return kind == ErrorKind::kCancelled; }
  [[nodiscard]] bool is_hardware_failed() const { return kind == ErrorKind::kHardwareFailed; }
  [[nodiscard]] bool is_not_found() const { return kind == ErrorKind::kNotFound; }
  [[nodiscard]] bool is_poisoned() const { return kind == ErrorKind::kPoisoned; }

  bool operator==(const Error&) const = default;

  ErrorKind kind;
  /// The text for the user; never compared to decide what to do.
  std::string message;
};

template <typename T>
using Expected = std::expected<T, Error>;

/// Shorthand for `std::unexpected(Error(message))`: an ordinary failure.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

/// Shorthand for `std::unexpected(Error(kind, message))`.
inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error(kind, std::move(message)));
}

}  // namespace vidora
