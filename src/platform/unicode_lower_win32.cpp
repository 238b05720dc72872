// Windows has no full case mapping of its own: LCMapStringEx maps each
// UTF-16 unit to one unit (Unicode's simple mappings). Which table it uses
// matters: without LCMAP_LINGUISTIC_CASING it is the file system's, and the
// invariant locale's is that one too on some systems (wine among them), so
// U+1E9E and the Kelvin sign stay capital. The linguistic table of English
// is asked for instead: English has no casing rules of its own (only the
// Turkic and Lithuanian locales do), so it gives the language-neutral simple
// mappings. Unicode's full lower-casing differs from the simple one in two
// places that do not depend on a language, and both are applied here before
// Windows maps the rest: U+0130 becomes "i" and a combining dot above, and a
// capital sigma that ends a word becomes the final small sigma. Which letters
// are cased, and which characters are skipped when looking for the end of a
// word, come from GetStringTypeW: close to, not exactly, Unicode's Cased and
// Case_Ignorable properties.
#include <windows.h>

#include <climits>
#include <cstddef>
#include <optional>

#include "core/text.h"
#include "platform/unicode_lower.h"
#include "platform/win32_text.h"

namespace vidora {
namespace {

constexpr wchar_t kCapitalIWithDot = 0x0130;
constexpr wchar_t kCapitalSigma = 0x03A3;
constexpr wchar_t kFinalSigma = 0x03C2;
constexpr wchar_t kCombiningDotAbove = 0x0307;

/// The length of the well-formed UTF-8 sequence at the start of `text`, or
/// 0 when it is ill-formed (overlong, a surrogate, beyond U+10FFFF, cut).
std::size_t sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto continuation = [&](std::size_t i) {
    return i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;
    if (lead == 0xED && byte(1) > 0x9F) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    if (lead == 0xF4 && byte(1) > 0x8F) return 0;
    return 4;
  }
  return 0;
}

WORD character_type(DWORD info, wchar_t c) {
  WORD type = 0;
  if (!::GetStringTypeW(info, &c, 1, &type)) return 0;
  return type;
}

bool is_cased(wchar_t c) { return (character_type(CT_CTYPE1, c) & (C1_UPPER | C1_LOWER)) != 0; }

bool is_case_ignorable(wchar_t c) {
  switch (c) {
    case L'\'':
    case L'.':
    case L':':
    case L'^':
    case L'`':
    case 0x00AD:
    case 0x00B7:
    case 0x2019:
      return true;
    default:
      return (character_type(CT_CTYPE3, c) & (C3_NONSPACING | C3_DIACRITIC)) != 0;
  }
}

/// Whether the capital sigma at `at` ends a word: a cased letter comes
/// before it and none after it, case-ignorable characters aside.
bool ends_word(std::wstring_view text, std::size_t at) {
  bool cased_before = false;
  for (std::size_t i = at; i-- > 0;) {
    if (is_case_ignorable(text[i])) continue;
    cased_before = is_cased(text[i]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (is_case_ignorable(text[i])) continue;
    return !is_cased(text[i]);
  }
  return true;
}

/// The lower case of well-formed UTF-8, or nothing when Windows fails.
std::optional<std::string> lower_well_formed(std::string_view utf8) {
  const std::wstring wide = win32::widen(utf8);
  std::wstring prepared;
  prepared.reserve(wide.size() + 1);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] == kCapitalIWithDot) {
      prepared += L'i';
      prepared += kCombiningDotAbove;
    } else if (wide[i] == kCapitalSigma && ends_word(wide, i)) {
      prepared += kFinalSigma;
    } else {
      prepared += wide[i];
    }
  }
  if (prepared.empty()) return std::string();
  if (prepared.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int length = static_cast<int>(prepared.size());
  // Simple mappings keep the length: one unit in, one unit out.
  std::wstring lowered(prepared.size(), L'\0');
  if (::LCMapStringEx(L"en-US", LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, prepared.data(), length,
                      lowered.data(), length, nullptr, nullptr, 0) != length) {
    return std::nullopt;
  }
  return win32::narrow(lowered);
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  // Ill-formed bytes are passed through: the well-formed runs between them
  // are lowered one by one.
  std::string result;
  result.reserve(text.size());
  std::size_t run_begin = 0;
  std::size_t at = 0;
  const auto flush_run = [&]() -> bool {
    if (at == run_begin) return true;
    auto lowered = lower_well_formed(text.substr(run_begin, at - run_begin));
    if (!lowered) return false;
    result += *lowered;
    return true;
  };
  while (at < text.size()) {
    std::size_t length = sequence_length(text.substr(at));
    if (length != 0) {
      at += length;
      continue;
    }
    if (!flush_run()) return ascii_lower(text);
    result += text[at];
    ++at;
    run_begin = at;
  }
  if (!flush_run()) return ascii_lower(text);
  return result;
}

}  // namespace vidora
