/*
 * Tests the manifest reader and the download choice with JSON texts parsed inline. It covers the
 * accepted forms and the fields read from them, the exact error text for each kind of bad
 * manifest, the order in which platform keys are tried before the top-level fallback, and the keys
 * this build reports.
 */
#include "update/release_manifest.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vidora::update {
namespace {

using Json = nlohmann::json;

// gtest's ASSERT macros need a function returning void, so this uses EXPECT and returns an empty
// ReleaseManifest on failure. error() is read only on failure, and the caller's own comparisons
// then fail.
ReleaseManifest parse_ok(const char* text) {
  auto manifest = parse_release_manifest(Json::parse(text));
  EXPECT_TRUE(manifest.has_value()) << text << "\n" << (manifest ? "" : manifest.error());
  return manifest.value_or(ReleaseManifest{});
}

TEST(ReleaseManifest, ReadsThePlatformsForm) {
  // The entry's "extra" and the top-level "unrelated" members are ignored, and the version keeps
  // its pre-release and build parts.
  const ReleaseManifest manifest = parse_ok(R"({
    "version": "0.4.0-rc.1+b7",
    "notes": "Primeira linha\nsegunda",
    "pub_date": "2025-01-05T08:00:00.120-03:00",
    "platforms": {
      "linux-x86_64": {"url": "https://example.test/v.AppImage", "signature": "c2ln"},
      "windows-x86_64-msi": {"url": "https://example.test/v.msi", "signature": "bXNp",
                             "extra": 1}
    },
    "unrelated": {"ignored": true}
  })");
  EXPECT_EQ(manifest.version, (SemanticVersion{0, 4, 0, {"rc", "1"}, {"b7"}}));
  EXPECT_EQ(manifest.version_text, "0.4.0-rc.1+b7");
  EXPECT_EQ(manifest.notes, "Primeira linha\nsegunda");
  ASSERT_TRUE(manifest.pub_date.has_value());
  // The expected text keeps the -03:00 offset rather than converting the time, and .120 seconds
  // show as .12.
  EXPECT_EQ(display_date(*manifest.pub_date), "2025-01-05 8:00:00.12 -03:00:00");
  const std::map<std::string, PlatformRelease> platforms = {
      {"linux-x86_64", {"https://example.test/v.AppImage", "c2ln"}},
      {"windows-x86_64-msi", {"https://example.test/v.msi", "bXNp"}},
  };
  EXPECT_EQ(manifest.platforms, platforms);
  // Without a top-level url and signature there is no fallback.
  EXPECT_FALSE(manifest.everywhere.has_value());
}

TEST(ReleaseManifest, ReadsTheTopLevelFormAndOptionalFields) {
  struct Case {
    const char* text;
    const char* version_text;
    std::optional<std::string> notes;
    bool has_date;
  };
  // These cases show that null means absent for notes, pub_date and platforms, that one leading
  // "v" is dropped from version_text, and that empty notes stay present as "".
  const std::vector<Case> cases = {
      {R"({"version":"1.2.3","url":"u","signature":"s"})", "1.2.3", std::nullopt, false},
      {R"({"version":"v1.2.3","url":"u","signature":"s","notes":null,"pub_date":null})", "1.2.3",
       std::nullopt, false},
      {R"({"version":"1.2.3","url":"u","signature":"s","notes":"","pub_date":"2025-11-20T14:03:09Z"})",
       "1.2.3", "", true},
      {R"({"version":"1.2.3","url":"u","signature":"s","platforms":null})", "1.2.3", std::nullopt,
       false},
  };
  for (const Case& c : cases) {
    const ReleaseManifest manifest = parse_ok(c.text);
    EXPECT_EQ(manifest.version, (SemanticVersion{1, 2, 3, {}, {}})) << c.text;
    EXPECT_EQ(manifest.version_text, c.version_text) << c.text;
    EXPECT_EQ(manifest.notes, c.notes) << c.text;
    EXPECT_EQ(manifest.pub_date.has_value(), c.has_date) << c.text;
    EXPECT_EQ(manifest.everywhere, (PlatformRelease{"u", "s"})) << c.text;
    EXPECT_TRUE(manifest.platforms.empty()) << c.text;
  }
  // Beside "platforms", a complete top-level pair is kept as the fallback.
  const ReleaseManifest both =
      parse_ok(R"({"version":"1.0.0","url":"u","signature":"s","platforms":{}})");
  EXPECT_EQ(both.everywhere, (PlatformRelease{"u", "s"}));
}

TEST(ReleaseManifest, NamesWhatIsWrong) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Errors are compared whole, so this table fixes each message's wording. 2023-02-29 fails
  // because 2023 is not a leap year. Version is read first, so a manifest without it reports the
  // version before anything else. A manifest with neither url nor signature reports the url.
  const std::vector<Case> cases = {
      {R"([])", "the updater response is not an object: sequence"},
      {R"("1.0.0")", "the updater response is not an object: string \"1.0.0\""},
      {R"({"url":"u","signature":"s"})", "the `version` field was not set on the updater response"},
      {R"({"version":null,"url":"u","signature":"s"})",
       "the `version` field was not set on the updater response"},
      {R"({"version":7,"url":"u","signature":"s"})",
       "the `version` field of the updater response: invalid type: integer `7`, expected a string"},
      {R"({"version":"1.0","url":"u","signature":"s"})",
       "the `version` of the updater response is not a semantic version: `1.0`"},
      {R"({"version":"vv1.0.0","url":"u","signature":"s"})",
       "the `version` of the updater response is not a semantic version: `vv1.0.0`"},
      {R"({"version":"1.0.0","notes":["a"],"url":"u","signature":"s"})",
       "the `notes` field of the updater response: invalid type: sequence, expected a string"},
      {R"({"version":"1.0.0","pub_date":"2023-02-29T00:00:00Z","url":"u","signature":"s"})",
       "the `pub_date` of the updater response is not an RFC 3339 date and time: "
       "`2023-02-29T00:00:00Z`"},
      {R"({"version":"1.0.0","pub_date":"20 Nov 2025","url":"u","signature":"s"})",
       "the `pub_date` of the updater response is not an RFC 3339 date and time: `20 Nov 2025`"},
      {R"({"version":"1.0.0","url":"u"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":"u","signature":null})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","signature":"s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0"})", "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","url":1,"signature":"s"})",
       "the `url` field of the updater response: invalid type: integer `1`, expected a string"},
      {R"({"version":"1.0.0","platforms":{},"url":"u"})",
       "the `signature` field was not set on the updater response"},
      {R"({"version":"1.0.0","platforms":{},"signature":"s"})",
       "the `url` field was not set on the updater response"},
      {R"({"version":"1.0.0","platforms":[]})",
       "the `platforms` field of the updater response is not an object: sequence"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":"https://x"}})",
       "the platform `linux-x86_64` is not an object: string \"https://x\""},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})",
       "the `signature` field was not set on the platform `linux-x86_64`"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "the `url` field was not set on the platform `linux-x86_64`"},
      {R"({"version":"1.0.0","platforms":{"a":{"url":"u","signature":false}}})",
       "the `signature` field of the platform `a`: invalid type: boolean `false`, expected a "
       "string"},
  };
  for (const Case& c : cases) {
    const auto manifest = parse_release_manifest(Json::parse(c.text));
    // ASSERT stops on an unexpected success, before error() is read.
    ASSERT_FALSE(manifest.has_value()) << c.text;
    EXPECT_EQ(manifest.error(), c.error) << c.text;
  }
}

TEST(ReleaseManifest, PicksTheFirstListedPlatformThenTheTopLevelOne) {
  // Holds both the plain and the installer-specific Linux keys, with no top-level pair.
  const ReleaseManifest platforms_only = parse_ok(R"({"version":"1.0.0","platforms":{
      "linux-x86_64": {"url":"plain","signature":"s1"},
      "linux-x86_64-bin": {"url":"bin","signature":"s2"},
      "windows-x86_64-msi": {"url":"msi","signature":"s3"}}})");
  const ReleaseManifest with_fallback = parse_ok(R"({"version":"1.0.0",
      "url":"everywhere","signature":"s0",
      "platforms":{"windows-x86_64-msi": {"url":"msi","signature":"s3"}}})");

  struct Case {
    const ReleaseManifest* manifest;
    std::vector<std::string_view> keys;
    std::optional<std::string> url;
  };
  // The first key found wins, so reversing the Linux keys picks "bin", and a Windows list whose
  // plain key is absent still finds the msi entry. A listed platform beats the fallback, and an
  // empty list falls straight to it.
  const std::vector<Case> cases = {
      {&platforms_only, {"linux-x86_64", "linux-x86_64-bin"}, "plain"},
      {&platforms_only, {"linux-x86_64-bin", "linux-x86_64"}, "bin"},
      {&platforms_only, {"windows-x86_64", "windows-x86_64-msi"}, "msi"},
      {&platforms_only, {"darwin-aarch64"}, std::nullopt},
      {&with_fallback, {"windows-x86_64", "windows-x86_64-msi"}, "msi"},
      {&with_fallback, {"linux-x86_64", "linux-x86_64-bin"}, "everywhere"},
      {&with_fallback, {}, "everywhere"},
  };
  for (const Case& c : cases) {
    const auto release = release_for_platform(*c.manifest, c.keys);
    if (c.url) {
      ASSERT_TRUE(release.has_value()) << *c.url << ": " << release.error();
      EXPECT_EQ(release->url, *c.url);
    } else {
      ASSERT_FALSE(release.has_value());
      // The failure names the first key of the list, here darwin-aarch64.
      EXPECT_EQ(release.error(),
                fmt::format("the platform `{}` was not found on the response `platforms` object",
                            c.keys.front()));
    }
  }
  const std::array<std::string_view, 2> linux_keys = {"linux-x86_64", "linux-x86_64-bin"};
  const auto missing =
      release_for_platform(parse_ok(R"({"version":"1.0.0","platforms":{}})"), linux_keys);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "the platform `linux-x86_64` was not found on the response `platforms` object");
}

TEST(ReleaseManifest, KnowsTheKeysOfThisBuild) {
  // Exact keys are checked only on these two builds. Elsewhere the test needs at least one key and
  // fails if the first one contains "unknown".
  const std::span<const std::string_view> keys = running_platform_keys();
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(std::vector(keys.begin(), keys.end()),
            (std::vector<std::string_view>{"linux-x86_64", "linux-x86_64-bin"}));
#elif defined(_WIN32) && defined(_M_X64)
  EXPECT_EQ(std::vector(keys.begin(), keys.end()),
            (std::vector<std::string_view>{"windows-x86_64", "windows-x86_64-msi"}));
#else
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front().find("unknown"), std::string_view::npos) << keys.front();
#endif
}

}  // namespace
}  // namespace vidora::update
