// Test helper: what a result came to, as one value that EXPECT_EQ and tables
// of cases can compare: no kind for a value, else the error's kind.
#pragma once

#include <optional>

#include "core/error.h"

namespace vidora::testing {

template <typename T>
std::optional<ErrorKind> error_kind_of(const Expected<T>& result) {
  if (result) return std::nullopt;
  return result.error().kind;
}

}  // namespace vidora::testing
