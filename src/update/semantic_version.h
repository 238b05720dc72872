// Semantic versions: the strict text form, its precedence and its text.
//
// The update check decides "is the published release newer than this
// build?" with these; the parser accepts only the strict form (no leading
// "v", no leading zeros in numbers, no empty identifiers), so a typo in a
// release manifest is reported instead of being read as some other version.
//
// All functions are pure and thread-safe; values are plain data.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidora::update {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  /// The dot-separated identifiers after "-"; empty for a release.
  std::vector<std::string> pre_release;
  /// The dot-separated identifiers after "+"; empty when there is none.
  std::vector<std::string> build;

  bool operator==(const SemanticVersion&) const = default;
};

/// `text` as a semantic version, or nothing when it is not exactly
/// MAJOR.MINOR.PATCH[-PRE][+BUILD]: numbers in decimal without leading zeros
/// that fit 64 bits, identifiers of [0-9A-Za-z-] that are not empty, and
/// numeric pre-release identifiers without leading zeros.
[[nodiscard]] std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

/// Precedence: major, minor and patch as numbers; then the pre-release
/// part, where a version without one ranks above the same version with one;
/// then the build part, where a version without one ranks below the same
/// version with one (build metadata marks a rebuild of a version, which
/// comes after the plain one). Within both parts the identifiers are
/// compared left to right: numeric ones as numbers (of any length) and below
/// alphanumeric ones, alphanumeric ones by their ASCII bytes, and a list
/// that is a prefix of the other ranks below it. Build identifiers may have
/// leading zeros; of two numerically equal ones the shorter ranks below, so
/// only identical versions compare equal.
[[nodiscard]] std::strong_ordering compare_versions(const SemanticVersion& left,
                                                    const SemanticVersion& right);

/// The strict text form; parse_semantic_version gives the same value back.
[[nodiscard]] std::string to_string(const SemanticVersion& version);

}  // namespace vidora::update
