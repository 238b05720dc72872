#include "update/update_error.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidora::update {
namespace {

constexpr const char* kConnection =
    "Não consegui falar com o servidor de atualizações. Confira a internet e tente de novo.";
constexpr const char* kSecurity =
    "A atualização não passou na conferência de segurança e não foi instalada. Baixe a versão "
    "nova pelo site.";
constexpr const char* kShortcut =
    "Para atualizar sozinho, o Vidora precisa abrir direto da pasta Aplicativos (sem atalhos no "
    "caminho). Baixe a versão nova pelo site.";

std::string general(const std::string& text) {
  return "Não foi possível atualizar agora. Baixe a versão nova pelo site. (" + text + ")";
}

TEST(UpdateErrorMessage, SortsFailuresByTheirWords) {
  struct Case {
    const char* error_text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Could not fetch a valid release JSON from the remote", kConnection},
      {"error sending request for url (https://example.test/latest.json)", kConnection},
      {"dns error: failed to lookup address information", kConnection},
      {"DNS lookup failed", kConnection},
      {"tcp connect error: Connection REFUSED (os error 111)", kConnection},
      {"CONNECTION REFUSED", kConnection},
      {"peer disconnected during the download", kConnection},
      {"operation Timed Out", kConnection},
      {"the `signature` field was not set on the updater response", kSecurity},
      {"minisign: invalid signature", kSecurity},
      {"MINISIGN: the public key is not valid Base64", kSecurity},
      {"Signature check failed", kSecurity},
      {"cannot replace a SYMLINK in the application path", kShortcut},
      // The rows are tried in order: the first word found decides.
      {"connection reset while checking the signature", kConnection},
      {"signature file behind a symlink", kSecurity},
      {"timed out after could not fetch", kConnection},
      // None of the words: the text itself, unchanged, in the sentence.
      {"Download request failed with status: 404 Not Found",
       general("Download request failed with status: 404 Not Found")},
      {"the platform `linux-x86_64` was not found on the response `platforms` object",
       general("the platform `linux-x86_64` was not found on the response `platforms` object")},
      {"ERRO NA INSTALAÇÃO — ÁRVORE", general("ERRO NA INSTALAÇÃO — ÁRVORE")},
      {"sign ature, con nect, d n s", general("sign ature, con nect, d n s")},
      {"", general("")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(update_error_message(c.error_text), c.expected) << c.error_text;
  }
}

TEST(UpdateErrorMessage, LowerCasesBeyondAscii) {
  // U+212A KELVIN SIGN lower-cases to "k" only by the full Unicode mapping;
  // it makes "symlin\u212A" the word "symlink". U+0130 becomes "i" followed
  // by a combining dot, which breaks the word instead of forming it.
  EXPECT_EQ(update_error_message("SYMLIN\u212A in the path"), kShortcut);
  EXPECT_EQ(update_error_message("S\u0130GNATURE"), general("S\u0130GNATURE"));
}

}  // namespace
}  // namespace vidora::update
