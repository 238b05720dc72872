/*
 * Tests parsing, writing and ordering of semantic versions. Valid texts must parse to the expected
 * fields and print back to the same text. Loose forms must all be refused. A list in ascending
 * order checks compare_versions over every pair, in both directions.
 */
#include "update/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora::update {
namespace {

// Records a failure but returns a default version instead of throwing, so one bad entry doesn't
// stop the precedence loop.
SemanticVersion parsed(const std::string& text) {
  std::optional<SemanticVersion> version = parse_semantic_version(text);
  EXPECT_TRUE(version.has_value()) << text;
  return version.value_or(SemanticVersion{});
}

TEST(SemanticVersion, ParsesEveryPartAndWritesItBackUnchanged) {
  struct Case {
    const char* text;
    SemanticVersion expected;
  };
  // The cases include the largest 64-bit major number. They also include a numeric pre-release
  // identifier too long for any integer, which is kept as text because identifiers are never
  // converted.
  const std::vector<Case> cases = {
      {"0.3.4", {0, 3, 4, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-alpha+001", {1, 0, 0, {"alpha"}, {"001"}}},
      {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, {"21AF26D3----117B344092BD"}}},
      {"1.0.0-0A.is.legal", {1, 0, 0, {"0A", "is", "legal"}, {}}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
      {"1.2.3-99999999999999999999999", {1, 2, 3, {"99999999999999999999999"}, {}}},
  };
  for (const Case& c : cases) {
    const std::optional<SemanticVersion> version = parse_semantic_version(c.text);
    ASSERT_TRUE(version.has_value()) << c.text;
    EXPECT_EQ(*version, c.expected) << c.text;
    // Round trip: to_string must reproduce the input exactly, including leading zeros in build
    // identifiers.
    EXPECT_EQ(to_string(*version), c.text);
  }
}

TEST(SemanticVersion, RefusesEveryLooseForm) {
  // Each entry breaks exactly one rule: a missing or extra number, a prefix or padding, or a
  // leading zero in a number or numeric pre-release identifier. Others have an empty identifier, a
  // character outside [0-9A-Za-z-], a second '+', or a number past 64 bits.
  const std::vector<const char*> invalid = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "1..3",
      "v1.2.3",
      "V1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "00.0.0",
      "-1.2.3",
      "+1.2.3",
      "1.-2.3",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-+build",
      "1.2.3-alpha..1",
      "1.2.3-alpha.",
      "1.2.3-.alpha",
      "1.2.3-01",
      "1.2.3-alpha.01",
      "1.2.3-alpha_beta",
      "1.2.3-alpha beta",
      "1.2.3-\xc3\xa9",
      "1.2.3+build..1",
      "1.2.3+build.",
      "1.2.3+a+b",
      "1.2.3-a+b+c",
      "a.b.c",
      "1.2.x",
      "18446744073709551616.0.0",
      "1.2.99999999999999999999",
  };
  for (const char* text : invalid) {
    EXPECT_FALSE(parse_semantic_version(text).has_value()) << '"' << text << '"';
  }
  // A NUL inside the text is a character like any other, not its end.
  EXPECT_FALSE(parse_semantic_version(std::string_view("1.2.3\0", 6)).has_value());
}

TEST(SemanticVersion, PrecedenceFollowsEveryRule) {
  // Each version ranks strictly above all those before it.
  const std::vector<std::string> ascending = {
      "0.3.3",
      "0.3.4-beta",
      "0.3.4",
      "0.3.4+1",
      "0.3.5-beta",
      "0.3.5",
      "0.9.0",
      "0.10.0",
      "1.0.0-0",
      "1.0.0-2",
      "1.0.0-10",
      "1.0.0-99999999999999999999",
      "1.0.0-100000000000000000000",
      "1.0.0-A",
      "1.0.0-Z",
      "1.0.0-a",
      "1.0.0-alpha",
      "1.0.0-alpha.1",
      "1.0.0-alpha.beta",
      "1.0.0-beta",
      "1.0.0-beta.2",
      "1.0.0-beta.11",
      "1.0.0-rc.1",
      "1.0.0-rc.1+zzz",
      "1.0.0",
      "1.0.0+0",
      "1.0.0+1",
      "1.0.0+01",
      "1.0.0+2",
      "1.0.0+2.0",
      "1.0.0+10",
      "1.0.0+build",
      "1.0.0+build.1",
      "1.0.1",
      "1.1.0",
      "2.0.0",
      "18446744073709551615.0.0",
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    // Each entry must equal itself and rank below every later entry, checked both ways, so the
    // ordering is also shown to be antisymmetric. "1.0.0-rc.1+zzz" sits below "1.0.0" because the
    // pre-release decides before the build. "+1" < "+01" < "+2" shows how build leading zeros are
    // ordered.
    const SemanticVersion left = parsed(ascending[i]);
    EXPECT_EQ(compare_versions(left, parsed(ascending[i])), std::strong_ordering::equal)
        << ascending[i];
    for (std::size_t j = i + 1; j < ascending.size(); ++j) {
      const SemanticVersion right = parsed(ascending[j]);
      EXPECT_EQ(compare_versions(left, right), std::strong_ordering::less)
          << ascending[i] << " < " << ascending[j];
      EXPECT_EQ(compare_versions(right, left), std::strong_ordering::greater)
          << ascending[j] << " > " << ascending[i];
    }
  }
}

}  // namespace
}  // namespace vidora::update
