/*
 * Parses semantic versions in three steps: it splits off the build part at the first '+', then the
 * pre-release part at the first remaining '-', then reads exactly three dot-separated numbers.
 * Pre-release and build parts become lists of identifiers checked for allowed characters, and
 * leading zeros are refused only in numeric pre-release identifiers. compare_versions orders by
 * the numbers, then compares both identifier lists element by element with the same rules.
 * to_string writes the parts back with their separators.
 */
#include "update/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace vidora::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_numeric(std::string_view identifier) {
  // Empty text is not numeric, so an empty identifier can never be compared as a number.
  return !identifier.empty() && std::ranges::all_of(identifier, is_digit);
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

std::optional<std::uint64_t> parse_number(std::string_view digits) {
  // Leading zeros are refused before converting: "0" passes, "01" does not.
  if (!is_numeric(digits) || has_leading_zero(digits)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars reports values above 2^64-1 as out of range, so "18446744073709551616" fails here.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Which leading-zero rule parse_identifiers applies: build identifiers allow them, numeric
// pre-release identifiers refuse them.
enum class LeadingZeros { kInvalid, kAllowed, kRefusedInNumbers };

std::optional<std::vector<std::string>> parse_identifiers(std::string_view text,
                                                          LeadingZeros leading_zeros) {
  std::vector<std::string> identifiers;
  while (true) {
    const std::size_t dot = text.find('.');
    // substr(0, npos) takes the rest of the text, so the last identifier needs no special case. An
    // empty piece is refused, which covers "a..b", a leading or trailing dot, and empty text.
    const std::string_view identifier = text.substr(0, dot);
    if (identifier.empty() || !std::ranges::all_of(identifier, is_identifier_char)) {
      return std::nullopt;
    }
    if (leading_zeros == LeadingZeros::kRefusedInNumbers && is_numeric(identifier) &&
        has_leading_zero(identifier)) {
      return std::nullopt;
    }
    identifiers.emplace_back(identifier);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

// Digit strings of any length by value: without their leading zeros a longer
// one is larger, and equal lengths compare digit by digit.
std::strong_ordering compare_digits(std::string_view left, std::string_view right) {
  const auto strip = [](std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
  };
  const std::string_view left_value = strip(left);
  const std::string_view right_value = strip(right);
  // After stripping, "100" beats "99" on length alone, with no conversion, so numbers of any
  // length compare correctly.
  if (auto order = left_value.size() <=> right_value.size(); order != 0) return order;
  if (auto order = left_value <=> right_value; order != 0) return order;
  // Equal values: fewer leading zeros first, so that only equal texts are equal.
  return left.size() <=> right.size();
}

std::strong_ordering compare_identifier(std::string_view left, std::string_view right) {
  const bool left_numeric = is_numeric(left);
  const bool right_numeric = is_numeric(right);
  // Numeric identifiers rank below alphanumeric ones: "1" < "alpha".
  if (left_numeric && right_numeric) return compare_digits(left, right);
  if (left_numeric != right_numeric) {
    return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // Alphanumeric identifiers compare byte by byte, so uppercase ranks below lowercase: "Z" < "a".
  return left <=> right;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& left,
                                         const std::vector<std::string>& right) {
  const std::size_t shared = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto order = compare_identifier(left[i], right[i]); order != 0) return order;
  }
  // When every shared identifier is equal, the shorter list ranks below: "alpha" < "alpha.1".
  return left.size() <=> right.size();
}

void append_identifiers(std::string& out, char separator,
                        const std::vector<std::string>& identifiers) {
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    // The given separator goes before the first identifier and dots between the rest; an empty
    // list writes nothing.
    out += i == 0 ? separator : '.';
    out += identifiers[i];
  }
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part is cut off first, so a '-' inside it is never taken as the pre-release start. A
  // second '+' fails as an invalid identifier character.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(text.substr(plus + 1), LeadingZeros::kAllowed);
    if (!build) return std::nullopt;
    version.build = std::move(*build);
    text = text.substr(0, plus);
  }
  // Later dashes stay inside identifiers, as in "x-y-z". A leading '-' ("-1.2.3") leaves no
  // numbers, so the loop below fails.
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    auto pre_release = parse_identifiers(text.substr(dash + 1), LeadingZeros::kRefusedInNumbers);
    if (!pre_release) return std::nullopt;
    version.pre_release = std::move(*pre_release);
    text = text.substr(0, dash);
  }
  std::uint64_t* const numbers[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i + 1 == std::size(numbers);
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const std::optional<std::uint64_t> number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *numbers[i] = *number;
    if (!last) text.remove_prefix(dot + 1);
  }
  return version;
}

std::strong_ordering compare_versions(const SemanticVersion& left, const SemanticVersion& right) {
  if (auto order = left.major <=> right.major; order != 0) return order;
  if (auto order = left.minor <=> right.minor; order != 0) return order;
  if (auto order = left.patch <=> right.patch; order != 0) return order;
  // A release ranks above its pre-releases.
  if (left.pre_release.empty() != right.pre_release.empty()) {
    return left.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  // Two releases both have empty lists, which compare equal, so the build part decides.
  if (auto order = compare_identifiers(left.pre_release, right.pre_release); order != 0) {
    return order;
  }
  // No build part is the empty list, a prefix of every other: it ranks below.
  return compare_identifiers(left.build, right.build);
}

std::string to_string(const SemanticVersion& version) {
  std::string out = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                    std::to_string(version.patch);
  append_identifiers(out, '-', version.pre_release);
  append_identifiers(out, '+', version.build);
  return out;
}

}  // namespace vidora::update
