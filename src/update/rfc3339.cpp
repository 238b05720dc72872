/*
 * Parses RFC 3339 date-times with a Cursor that consumes fixed-width fields from the front of the
 * text; the first missing or out-of-range field fails the whole parse. The fraction and the offset
 * have their own helpers. After the syntax is read, std::chrono calendar types check that the date
 * exists. A second of 60 is kept only when it falls in the last UTC minute of a month.
 * display_date writes a Timestamp back out with the offset it was read with.
 */
#include "update/rfc3339.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

namespace vidora::update {
namespace {

// Reads fixed-width fields from the front of a text.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  /// The next `count` characters as a decimal number, when they are digits.
  std::optional<int> digits(std::size_t count) {
    // Consumes nothing on failure, whether the text is too short or holds a non-digit, so the
    // cursor stays where it was.
    if (text_.size() < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    text_.remove_prefix(count);
    return value;
  }

  /// Takes the next character when it is one of `choices`.
  std::optional<char> one_of(std::string_view choices) {
    if (text_.empty() || choices.find(text_.front()) == std::string_view::npos) {
      return std::nullopt;
    }
    const char c = text_.front();
    text_.remove_prefix(1);
    return c;
  }

  // Matches one exact character by treating it as a one-character list of choices.
  bool literal(char expected) { return one_of(std::string_view(&expected, 1)).has_value(); }

  /// The run of digits at the front (possibly empty), taken.
  std::string_view digit_run() {
    std::size_t count = 0;
    while (count < text_.size() && text_[count] >= '0' && text_[count] <= '9') ++count;
    const std::string_view run = text_.substr(0, count);
    text_.remove_prefix(count);
    return run;
  }

  [[nodiscard]] bool at_end() const { return text_.empty(); }

 private:
  std::string_view text_;
};

std::optional<std::uint32_t> parse_fraction(Cursor& cursor) {
  // No dot means no fraction, which is a zero nanosecond count and not an error.
  if (!cursor.literal('.')) return 0;
  const std::string_view run = cursor.digit_run();
  // A dot with no digits after it, or more than nine digits, is refused.
  if (run.empty() || run.size() > 9) return std::nullopt;
  std::uint32_t nanosecond = 0;
  // Pads on the right to nine digits: ".12" gives 120000000 nanoseconds and ".000000001" gives 1.
  for (std::size_t i = 0; i < 9; ++i) {
    nanosecond = nanosecond * 10 + (i < run.size() ? static_cast<std::uint32_t>(run[i] - '0') : 0);
  }
  return nanosecond;
}

std::optional<int> parse_offset(Cursor& cursor) {
  const std::optional<char> sign = cursor.one_of("Zz+-");
  if (!sign) return std::nullopt;
  if (*sign == 'Z' || *sign == 'z') return 0;
  const std::optional<int> hours = cursor.digits(2);
  if (!hours || *hours > 23 || !cursor.literal(':')) return std::nullopt;
  const std::optional<int> minutes = cursor.digits(2);
  if (!minutes || *minutes > 59) return std::nullopt;
  // Sign applied last: "-03:30" gives -(3*60+30)*60 = -12600 seconds.
  const int magnitude = (*hours * 60 + *minutes) * 60;
  return *sign == '-' ? -magnitude : magnitude;
}

// A leap second is inserted at the end of a UTC month, at the same instant
// everywhere: the local 23:59 shifted by the offset.
bool is_leap_second_minute(const Timestamp& t) {
  using namespace std::chrono;
  const sys_days local_day{year{t.year} / month{static_cast<unsigned>(t.month)} /
                           day{static_cast<unsigned>(t.day)}};
  // Subtracting the offset turns local time into UTC. For example, 2017-01-01 00:59 at +01:00
  // becomes 2016-12-31 23:59, the last minute of December.
  const sys_seconds utc = local_day + hours{t.hour} + minutes{t.minute} - seconds{t.offset_seconds};
  const sys_days utc_day = floor<days>(utc);
  const year_month_day date{utc_day};
  const year_month_day_last month_end{date.year() / date.month() / last};
  // True only for 23:59 UTC on the day that year_month_day_last gives as the month's last.
  return utc - utc_day == hours{23} + minutes{59} && date.day() == month_end.day();
}

}  // namespace

std::optional<Timestamp> parse_rfc3339(std::string_view text) {
  Cursor cursor(text);
  Timestamp t;
  // Reads one fixed-width field into the Timestamp and checks its range; the chained || below
  // stops at the first failure.
  const auto field = [&cursor](int& out, std::size_t width, int low, int high) {
    const std::optional<int> value = cursor.digits(width);
    if (!value || *value < low || *value > high) return false;
    out = *value;
    return true;
  };
  // Day 1 to 31 here only checks the digits; whether that day exists in the month is checked after
  // the offset is read.
  if (!field(t.year, 4, 0, 9999) || !cursor.literal('-') || !field(t.month, 2, 1, 12) ||
      !cursor.literal('-') || !field(t.day, 2, 1, 31) || !cursor.one_of("Tt") ||
      !field(t.hour, 2, 0, 23) || !cursor.literal(':') || !field(t.minute, 2, 0, 59) ||
      !cursor.literal(':') || !field(t.second, 2, 0, 60)) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> nanosecond = parse_fraction(cursor);
  if (!nanosecond) return std::nullopt;
  t.nanosecond = *nanosecond;
  const std::optional<int> offset = parse_offset(cursor);
  // Anything after the offset, even a single trailing space, rejects the whole text.
  if (!offset || !cursor.at_end()) return std::nullopt;
  t.offset_seconds = *offset;

  const std::chrono::year_month_day date{std::chrono::year{t.year},
                                         std::chrono::month{static_cast<unsigned>(t.month)},
                                         std::chrono::day{static_cast<unsigned>(t.day)}};
  // year_month_day::ok refuses days past the month's end, such as 29 February outside leap years.
  if (!date.ok()) return std::nullopt;
  // Runs after the date check so the leap-second test only ever builds days that exist.
  if (t.second == 60 && !is_leap_second_minute(t)) return std::nullopt;
  return t;
}

std::string display_date(const Timestamp& t) {
  // Nine zero-padded digits with trailing zeros dropped: 120000000 gives "12" and 0 gives "0".
  std::string fraction = fmt::format("{:09}", t.nanosecond);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  // Magnitude and sign are split, so -10800 prints as "-03:00:00" and an offset of zero prints
  // with "+".
  const int offset = std::abs(t.offset_seconds);
  return fmt::format("{:04}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", t.year, t.month,
                     t.day, t.hour, t.minute, t.second, fraction, t.offset_seconds < 0 ? '-' : '+',
                     offset / 3600, offset / 60 % 60, offset % 60);
}

}  // namespace vidora::update
