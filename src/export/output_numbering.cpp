/*
 * Builds and parses the export's file names: output names of "vidora" plus a zero-filled number
 * plus ".mp4", the hidden temporary and lock names derived from them, and the folder scan that
 * picks the next number. leftover_of parses with output_number_of and then rebuilds the name with
 * output_file_name, so only names that these functions could have produced count as leftovers.
 */
#include "export/output_numbering.h"

#include <fmt/format.h>

#include <charconv>
#include <system_error>

#include "core/text.h"

namespace vidora {
namespace {

constexpr std::string_view kPrefix = "vidora";
constexpr std::string_view kSuffix = ".mp4";

}  // namespace

std::optional<std::uint64_t> output_number_of(std::string_view file_name) {
  // Lowering the name first makes "VIDORA000041.MP4" read as 41. The size check then rules out
  // names shorter than prefix plus suffix before substr runs.
  std::string lower = ascii_lower(file_name);
  std::string_view name = lower;
  if (name.size() < kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // Only one leading '+' is dropped, so "++3" still fails the digit check below.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // from_chars alone would accept a leading "-" and stop early at any other
  // character, so the whole text must be digits.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // from_chars reports out of range for "18446744073709551616", one above the uint64 maximum, so
  // that name gives nothing.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

std::uint64_t next_output_number(const std::filesystem::path& dest_dir) {
  std::optional<std::uint64_t> largest;
  std::error_code error;
  // A listing error ends the listing; what was read so far still counts.
  for (std::filesystem::directory_iterator entry(dest_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    std::optional<std::string> name = file_name_text(entry->path());
    if (!name) continue;
    std::optional<std::uint64_t> number = output_number_of(*name);
    if (number && (!largest || *number > *largest)) largest = number;
  }
  // Unsigned arithmetic wraps here: a largest number of 18446744073709551615 gives 0.
  return largest ? *largest + 1 : 1;
}

std::string output_file_name(std::uint64_t number) {
  // {:06} pads to six digits but never cuts: 1000000 gives "vidora1000000.mp4".
  return fmt::format("{}{:06}{}", kPrefix, number, kSuffix);
}

std::string temp_file_name(std::string_view output_name, std::string_view run_tag) {
  return fmt::format(".{}.{}.tmp.mp4", output_name, run_tag);
}

std::string lock_file_name(std::string_view output_name) {
  return fmt::format(".{}.lock", output_name);
}

std::optional<LeftoverName> leftover_of(std::string_view file_name) {
  constexpr std::string_view kLock = ".lock";
  constexpr std::string_view kTemp = ".tmp.mp4";
  constexpr std::size_t kTagDigits = 16;
  if (!file_name.starts_with('.')) return std::nullopt;
  std::string_view rest = file_name.substr(1);
  bool is_lock = rest.ends_with(kLock);
  if (is_lock) {
    rest.remove_suffix(kLock.size());
  } else if (rest.ends_with(kTemp)) {
    rest.remove_suffix(kTemp.size());
    // The run tag, when there is one: the part after the output's ".mp4".
    std::size_t mp4_end = rest.rfind(kSuffix);
    // No ".mp4" at all, or ".mp4" right at the end, means an untagged name. Otherwise the rest
    // must be '.' followed by exactly 16 lower-case hex digits.
    if (mp4_end != std::string_view::npos && mp4_end + kSuffix.size() != rest.size()) {
      std::string_view tag = rest.substr(mp4_end + kSuffix.size());
      if (tag.size() != kTagDigits + 1 || tag[0] != '.' ||
          tag.find_first_not_of("0123456789abcdef", 1) != std::string_view::npos) {
        return std::nullopt;
      }
      rest = rest.substr(0, mp4_end + kSuffix.size());
    }
  } else {
    return std::nullopt;
  }
  std::optional<std::uint64_t> number = output_number_of(rest);
  // The round trip rejects names that parse but are not spelled this way. ".vidora1.mp4.lock"
  // parses to 1, but output_file_name(1) is "vidora000001.mp4", so it is no leftover; upper-case
  // names fail the same way.
  if (!number || output_file_name(*number) != rest) return std::nullopt;
  return LeftoverName{std::string(rest), is_lock};
}

}  // namespace vidora
