/*
 * Runs split_path over a table of POSIX and Windows paths and compares the components, whether a
 * prefix was found, and that prefix's kind, drive and parts with the expected values.
 */
#include "media/path_components.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora {
namespace {

using Kind = PathPrefixKind;

// Owns its strings, unlike PathPrefix, whose views point into the path that was split.
struct ExpectedPrefix {
  Kind kind;
  char drive;
  std::vector<std::string> parts;
};

// One row: the grammar to split with, the path, and the expected prefix and components.
struct Case {
  PathStyle style;
  std::string path;
  std::optional<ExpectedPrefix> prefix;
  std::vector<std::string> components;
};

// Copies views into strings so that results compare by value with the expected vectors.
std::vector<std::string> strings(const std::vector<std::string_view>& views) {
  return {views.begin(), views.end()};
}

TEST(SplitPath, FollowsTheGrammarOfEachSystem) {
  const PathStyle posix = PathStyle::kPosix;
  const PathStyle windows = PathStyle::kWindows;
  // Each path is a std::string held by the array, so the views in its split stay valid through the
  // checks below.
  const Case cases[] = {
      // POSIX: "/" only, no prefixes; empty components and a "." after a
      // separator are dropped, a leading "." is kept.
      {posix, "/home/ana/clip.mp4", std::nullopt, {"home", "ana", "clip.mp4"}},
      {posix, "//a///b/", std::nullopt, {"a", "b"}},
      {posix, "/a/./b/.", std::nullopt, {"a", "b"}},
      {posix, "./a", std::nullopt, {".", "a"}},
      {posix, "/a/../b", std::nullopt, {"a", "..", "b"}},
      {posix, "a\\b", std::nullopt, {"a\\b"}},
      {posix, "C:/x", std::nullopt, {"C:", "x"}},
      {posix, "/", std::nullopt, {}},
      {posix, "", std::nullopt, {}},
      // Windows: both separators, the six prefixes.
      {windows, "C:\\Vídeos\\a.mp4", ExpectedPrefix{Kind::kDisk, 'C', {}}, {"Vídeos", "a.mp4"}},
      {windows, "c:/x/./y", ExpectedPrefix{Kind::kDisk, 'C', {}}, {"x", "y"}},
      {windows, "C:.", ExpectedPrefix{Kind::kDisk, 'C', {}}, {"."}},
      {windows, "a\\b/c", std::nullopt, {"a", "b", "c"}},
      {windows, "1:\\x", std::nullopt, {"1:", "x"}},
      {windows,
       "\\\\server\\share\\dir\\.",
       ExpectedPrefix{Kind::kUnc, 0, {"server", "share"}},
       {"dir"}},
      {windows, "//server/share/x", ExpectedPrefix{Kind::kUnc, 0, {"server", "share"}}, {"x"}},
      // "\\server" without a share is no prefix.
      {windows, "\\\\server", std::nullopt, {"server"}},
      {windows, "\\\\.\\COM1\\x", ExpectedPrefix{Kind::kDeviceNamespace, 0, {"COM1"}}, {"x"}},
      // Verbatim paths: only "\" separates, and "." is kept.
      {windows, "\\\\?\\c:\\a/b\\.", ExpectedPrefix{Kind::kVerbatimDisk, 'C', {}}, {"a/b", "."}},
      {windows,
       "\\\\?\\UNC\\srv\\sh\\x",
       ExpectedPrefix{Kind::kVerbatimUnc, 0, {"srv", "sh"}},
       {"x"}},
      {windows,
       "\\\\?\\GLOBALROOT\\Device",
       ExpectedPrefix{Kind::kVerbatim, 0, {"GLOBALROOT"}},
       {"Device"}},
      // Only an exact drive makes a verbatim disk.
      {windows, "\\\\?\\C:x\\y", ExpectedPrefix{Kind::kVerbatim, 0, {"C:x"}}, {"y"}},
  };
  for (const Case& c : cases) {
    // Labels any failure below with the path under test.
    SCOPED_TRACE(c.path);
    SplitPath split = split_path(c.path, c.style);
    EXPECT_EQ(strings(split.components), c.components);
    // A failed ASSERT returns from the whole test and skips the later cases; it guards the
    // dereferences of split.prefix below.
    ASSERT_EQ(split.prefix.has_value(), c.prefix.has_value());
    // With no prefix expected and none found, only the components are checked.
    if (!c.prefix) continue;
    EXPECT_EQ(split.prefix->kind, c.prefix->kind);
    EXPECT_EQ(split.prefix->drive, c.prefix->drive);
    EXPECT_EQ(strings(split.prefix->parts), c.prefix->parts);
  }
}

}  // namespace
}  // namespace vidora
