/*
 * Returns the identity as views of string literals, which live for the whole program, so callers
 * may keep the views. The site prefixes sit in a function-local static constexpr array, which the
 * returned span views.
 */
#include "config/identity.h"

#include <array>

namespace vidora::config {

std::string_view product_name() { return "Vidora"; }
std::string_view version() { return "0.3.4"; }
std::string_view identifier() { return "com.quellstad.vidora"; }
std::string_view description() { return "Vidora — Edição e exportação de vídeos em lote"; }
std::string_view package_name() { return "vidora"; }

std::span<const std::string_view> allowed_site_prefixes() {
  // The first is where the download page lives.
  static constexpr std::array<std::string_view, 2> kPrefixes = {
      "https://vidora.quellstad.com/",
      "https://quellstad.com/",
  };
  return kPrefixes;
}

}  // namespace vidora::config
