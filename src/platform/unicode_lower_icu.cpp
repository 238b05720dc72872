#include "platform/unicode_lower.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <cstdint>
#include <limits>

#include "core/text.h"

namespace vidora {

std::string unicode_lower(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return ascii_lower(text);
  }
  std::string lowered;
  icu::StringByteSink<std::string> sink(&lowered, static_cast<std::int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  // The empty locale is the root locale: the language-neutral mappings,
  // whatever the process's default locale is.
  icu::CaseMap::utf8ToLower("", 0,
                            icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())),
                            sink, nullptr, status);
  if (U_FAILURE(status)) return ascii_lower(text);
  return lowered;
}

}  // namespace vidora
