/*
 * Tests url_scheme on absolute, relative and malformed text, and resolve_url_reference on a table
 * of references against one base and on bases without a path. Each result is compared whole with
 * the reference as the failure message, so a change in dot handling, query inheritance or fragment
 * removal shows up at its row.
 */
#include "update/url_reference.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vidora::update {
namespace {

TEST(UrlScheme, NamesTheSchemeInLowerCaseOrNothing) {
  struct Case {
    const char* url;
    std::optional<std::string> scheme;
  };
  // The scheme-less rows each fail a different check: no colon at all, a "/" before the colon, a
  // leading digit, a colon at 0, and empty text.
  const Case cases[] = {
      {"https://example.org/latest.json", "https"},
      {"HTTP://127.0.0.1:80/", "http"},
      {"svn+ssh://host/repo", "svn+ssh"},
      {"file:///etc/hosts", "file"},
      {"mailto:someone@example.org", "mailto"},
      {"/releases/latest.json", std::nullopt},
      {"../b/final?x=1", std::nullopt},
      {"//cdn.example.org/x", std::nullopt},
      {"a/b:c", std::nullopt},
      {"1http://x/", std::nullopt},
      {":no-scheme", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(url_scheme(c.url), c.scheme) << c.url;
}

TEST(ResolveUrlReference, ResolvesEveryFormOfReference) {
  // Relative references in every form against one base, as a browser
  // resolves them; a fragment is never part of the result.
  constexpr const char* kBase = "http://a/b/c/d;p?q";
  struct Case {
    const char* reference;
    const char* resolved;
  };
  // References climbing above the root stop at "/g". "g?y/./x" keeps its dots because only the
  // path is cleaned. "g." and "..g" are ordinary names, not dot segments.
  const Case cases[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q"},
      {"g?y#s", "http://a/b/c/g?y"},
      {";x", "http://a/b/c/;x"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"https://mirror.example.org/x/../releases/v.tar.gz?sig=1#top",
       "https://mirror.example.org/releases/v.tar.gz?sig=1"},
      {"ftp://a/release", "ftp://a/release"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_url_reference(kBase, c.reference), c.resolved) << c.reference;
  }
}

// With an empty base path a relative path starts from "/", while a query-only reference keeps the
// empty path, so no slash comes before "?r".
TEST(ResolveUrlReference, ABaseWithoutAPathResolvesFromItsRoot) {
  EXPECT_EQ(resolve_url_reference("http://127.0.0.1:8080", "latest.json"),
            "http://127.0.0.1:8080/latest.json");
  EXPECT_EQ(resolve_url_reference("http://127.0.0.1:8080?q", "?r"), "http://127.0.0.1:8080?r");
  // "../b/final" is joined to "/a/" as "/a/../b/final" and cleaned to "/b/final".
  EXPECT_EQ(resolve_url_reference("http://127.0.0.1:8080/a/start", "../b/final?x=1"),
            "http://127.0.0.1:8080/b/final?x=1");
}

}  // namespace
}  // namespace vidora::update
