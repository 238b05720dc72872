// Dates and times in the RFC 3339 interchange form, and their display form.
//
// A release manifest states when it was published as an RFC 3339 date-time;
// the update check shows it to the user with the offset it was published
// with, never converted to another zone.
//
// All functions are pure and thread-safe; values are plain data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidora::update {

/// A local date and time with its offset from UTC, as written.
struct Timestamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  /// 0 to 59, or 60 for a leap second.
  int second = 0;
  std::uint32_t nanosecond = 0;
  /// Local time minus UTC; a multiple of 60.
  int offset_seconds = 0;

  bool operator==(const Timestamp&) const = default;
};

/// `text` as a full RFC 3339 date-time ("2025-01-05T08:00:00.120-03:00"),
/// or nothing when it is not one. Accepted: "T" or "t" between date and
/// time (not a space: that is a presentation form, and a manifest is
/// interchange); a fraction of 1 to 9 digits (finer than a nanosecond cannot
/// be kept, so it is refused rather than silently cut); "Z", "z" or an offset
/// of -23:59 to +23:59. Dates must exist (2023-02-29 does not). Second 60 is
/// accepted only where a leap second can be inserted: when the instant, in
/// UTC, is 23:59:60 on the last day of a month.
[[nodiscard]] std::optional<Timestamp> parse_rfc3339(std::string_view text);

/// "2025-01-05 8:00:00.12 -03:00:00": the date; the hour without a leading
/// zero, minutes and seconds; the fraction without trailing zeros but with
/// at least one digit; the offset's sign ("+" for zero) and its hours,
/// minutes and seconds.
[[nodiscard]] std::string display_date(const Timestamp& timestamp);

}  // namespace vidora::update
