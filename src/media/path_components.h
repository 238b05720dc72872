// A path's bytes split into its prefix and its components.
//
// Both grammars are handled on every system, so that the Windows rules can be
// checked anywhere; callers pass the grammar of the system they run on
// (`native_path_style()`).
//
// POSIX: "/" is the only separator and there is no prefix. Windows: "/" and
// "\" separate components, except in a verbatim path ("\\?\..."), where only
// "\" does; a path may begin with one of six prefixes. In both grammars empty
// components are dropped, and outside verbatim paths so is a "." that follows
// a separator ("a/./b" has the components "a" and "b", "./a" keeps its ".").
//
// Pure functions; the results point into the text that was split.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/native_path.h"

namespace vidora {

/// The kinds of Windows path prefix. The numbers are fixed: they are fed to
/// the preview cache key.
enum class PathPrefixKind : std::uint64_t {
  kVerbatim = 0,         // \\?\text
  kVerbatimUnc = 1,      // \\?\UNC\server\share
  kVerbatimDisk = 2,     // \\?\C:
  kDeviceNamespace = 3,  // \\.\device
  kUnc = 4,              // \\server\share
  kDisk = 5,             // C:
};

struct PathPrefix {
  PathPrefixKind kind = PathPrefixKind::kVerbatim;
  /// The drive letter, upper-cased, for the two disk kinds; 0 otherwise.
  char drive = 0;
  /// The text parts in order: none for the disk kinds; the server and the
  /// share for the UNC kinds; the one text for the other two.
  std::vector<std::string_view> parts;

  [[nodiscard]] bool verbatim() const {
    return kind == PathPrefixKind::kVerbatim || kind == PathPrefixKind::kVerbatimUnc ||
           kind == PathPrefixKind::kVerbatimDisk;
  }
};

struct SplitPath {
  std::optional<PathPrefix> prefix;
  std::vector<std::string_view> components;
};

/// Splits `path` by the rules of `style`.
[[nodiscard]] SplitPath split_path(std::string_view path, PathStyle style);

}  // namespace vidora
