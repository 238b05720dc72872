/*
 * Checks that each ErrorKind is answered by its own predicate alone, that a bare text makes a
 * kFailed error, and that kind and message stay together when an error is copied upward and
 * compared.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora {
namespace {

// Which predicate answers true; every other one must answer false.
struct PredicateCase {
  ErrorKind kind;
  bool failed;
  bool cancelled;
  bool hardware_failed;
  bool not_found;
  bool poisoned;
};

// kInvalid has no predicate, so its row is all false.
TEST(Error, EachPredicateAnswersForItsOwnKindOnly) {
  const std::vector<PredicateCase> cases = {
      {ErrorKind::kInvalid, false, false, false, false, false},
      {ErrorKind::kFailed, true, false, false, false, false},
      {ErrorKind::kCancelled, false, true, false, false, false},
      {ErrorKind::kHardwareFailed, false, false, true, false, false},
      {ErrorKind::kNotFound, false, false, false, true, false},
      {ErrorKind::kPoisoned, false, false, false, false, true},
  };
  for (const PredicateCase& c : cases) {
    const Error error(c.kind, "text");
    // ErrorKind is a scoped enum with no stream output, so failure messages show its number.
    const int kind = static_cast<int>(c.kind);
    EXPECT_EQ(error.is_failed(), c.failed) << kind;
    EXPECT_EQ(error.is_cancelled(), c.cancelled) << kind;
    EXPECT_EQ(error.is_hardware_failed(), c.hardware_failed) << kind;
    EXPECT_EQ(error.is_not_found(), c.not_found) << kind;
    EXPECT_EQ(error.is_poisoned(), c.poisoned) << kind;
  }
}

TEST(Error, ATextAloneIsAnOrdinaryFailure) {
  const Error from_text("disk full");
  EXPECT_EQ(from_text.kind, ErrorKind::kFailed);
  EXPECT_EQ(from_text.message, "disk full");

  // The message is kept as the bytes given, accents included.
  const Expected<int> failed = fail("Vídeo não encontrado.");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), Error(ErrorKind::kFailed, "Vídeo não encontrado."));
}

TEST(Error, KindAndTextTravelTogether) {
  const Expected<std::string> cancelled = fail(ErrorKind::kCancelled, "cancelled");
  ASSERT_FALSE(cancelled);
  // Copied on, as a caller passing the error upward does.
  const Expected<void> passed_on = std::unexpected(cancelled.error());
  ASSERT_FALSE(passed_on);
  EXPECT_TRUE(passed_on.error().is_cancelled());
  EXPECT_EQ(passed_on.error().message, "cancelled");
}

// The defaulted operator== compares kind and message member by member, and the text comparison is
// case-sensitive.
TEST(Error, EqualOnlyWhenKindAndTextAgree) {
  const Error base(ErrorKind::kNotFound, "missing");
  EXPECT_EQ(base, Error(ErrorKind::kNotFound, "missing"));
  EXPECT_NE(base, Error(ErrorKind::kPoisoned, "missing")) << "same text, other kind";
  EXPECT_NE(base, Error(ErrorKind::kNotFound, "Missing")) << "same kind, other text";
}

}  // namespace
}  // namespace vidora
