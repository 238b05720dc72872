/*
 * Lower-cases the updater's error text and searches it for each table word in order. The first
 * word found picks that row's Portuguese sentence. Text that holds none of the words is put,
 * unchanged and in its original case, inside the general sentence's parentheses.
 */
#include "update/update_error.h"

#include <array>
#include <utility>

#include "platform/unicode_lower.h"

namespace vidora::update {
namespace {

constexpr std::string_view kConnection =
    "Não consegui falar com o servidor de atualizações. Confira a internet e tente de novo.";
constexpr std::string_view kSecurity =
    "A atualização não passou na conferência de segurança e não foi instalada. Baixe a versão "
    "nova pelo site.";
constexpr std::string_view kShortcut =
    "Para atualizar sozinho, o Vidora precisa abrir direto da pasta Aplicativos (sem atalhos no "
    "caminho). Baixe a versão nova pelo site.";
constexpr std::string_view kGeneralPrefix =
    "Não foi possível atualizar agora. Baixe a versão nova pelo site. (";

// Tried from top to bottom: a text naming both a connection failure and a
// signature is reported as the connection failure.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSentences = {{
    {"could not fetch", kConnection},
    {"error sending request", kConnection},
    {"dns", kConnection},
    {"connect", kConnection},
    {"timed out", kConnection},
    {"signature", kSecurity},
    {"minisign", kSecurity},
    {"symlink", kShortcut},
}};

}  // namespace

std::string update_error_message(std::string_view error_text) {
  // Full Unicode lower-casing lets a sign such as U+212A become "k" and complete "symlink". Only
  // this copy is searched.
  const std::string lowered = unicode_lower(error_text);
  for (const auto& [word, sentence] : kSentences) {
    // This is a substring match, so "connect" also catches "Connection" and "disconnected". Empty
    // text matches no row and gives the general sentence with empty parentheses.
    if (lowered.find(word) != std::string::npos) return std::string(sentence);
  }
  std::string message(kGeneralPrefix);
  message += error_text;
  message += ')';
  return message;
}

}  // namespace vidora::update
