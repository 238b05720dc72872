#include "core/text.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vidora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  std::size_t length;  // 0 when the byte cannot start a sequence
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
};

LeadByte classify(std::uint8_t lead) {
  if (lead < 0x80) return {1};
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  return {0};
}

// Number of bytes at `i` that belong to the sequence the lead byte starts,
// as far as they are valid: the whole sequence when it is well-formed,
// otherwise its longest valid beginning (at least one byte). `complete`
// tells which of the two it is.
std::size_t scan_sequence(std::string_view s, std::size_t i, bool& complete) {
  LeadByte lead = classify(static_cast<std::uint8_t>(s[i]));
  complete = lead.length == 1;
  if (lead.length <= 1) return 1;
  std::size_t k = 1;
  while (i + k < s.size() && k < lead.length) {
    auto b = static_cast<std::uint8_t>(s[i + k]);
    std::uint8_t low = k == 1 ? lead.second_low : 0x80;
    std::uint8_t high = k == 1 ? lead.second_high : 0xBF;
    if (b < low || b > high) break;
    ++k;
  }
  complete = k == lead.length;
  return k;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    bool complete;
    i += scan_sequence(bytes, i, complete);
    if (!complete) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    bool complete;
    std::size_t length = scan_sequence(bytes, i, complete);
    if (complete) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    i += length;
  }
  return out;
}

#ifdef _WIN32
namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Windows names are UTF-16 that may hold unpaired surrogates, which the
// standard library's conversion throws on. Each one becomes one U+FFFD, or
// ends the conversion with nothing when `lossy` is false.
std::optional<std::string> utf16_to_utf8(std::wstring_view units, bool lossy) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low_follows =
        i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (high && low_follows) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      if (!lossy) return std::nullopt;
      out += kReplacement;
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

}  // namespace

std::string path_to_text_lossy(const std::filesystem::path& path) {
  return *utf16_to_utf8(path.native(), /*lossy=*/true);
}

std::optional<std::string> path_to_text(const std::filesystem::path& path) {
  return utf16_to_utf8(path.native(), /*lossy=*/false);
}
#else
// The native form is bytes, which need not be UTF-8.
std::string path_to_text_lossy(const std::filesystem::path& path) {
  return utf8_lossy(path.native());
}

std::optional<std::string> path_to_text(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return std::nullopt;
  return path.native();
}
#endif

std::optional<std::string> file_name_text(const std::filesystem::path& path) {
  std::filesystem::path name = path.filename();
  if (name.empty()) return std::nullopt;
  return path_to_text(name);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

// Length of a white-space character at the start (or, with `from_end`, at
// the end) of `text`, or 0. Covers ASCII white space and the Unicode
// White_Space characters.
std::size_t white_space_at(std::string_view text, bool from_end) {
  static constexpr std::array<std::string_view, 19> kUnicode = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (text.empty()) return 0;
  char c = from_end ? text.back() : text.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  for (std::string_view ws : kUnicode) {
    if (from_end ? text.ends_with(ws) : text.starts_with(ws)) return ws.size();
  }
  return 0;
}

}  // namespace

std::string_view trim(std::string_view text) {
  while (std::size_t n = white_space_at(text, false)) text.remove_prefix(n);
  while (std::size_t n = white_space_at(text, true)) text.remove_suffix(n);
  return text;
}

bool starts_with_ascii_case_insensitive(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return ascii_lower(text.substr(0, prefix.size())) == ascii_lower(prefix);
}

}  // namespace vidora
