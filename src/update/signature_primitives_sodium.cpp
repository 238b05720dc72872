// The primitives on libsodium.
#include <sodium.h>

#include "update/signature_primitives.h"

namespace vidora::update {
namespace {

// The shared sizes must equal libsodium's, so each array passed below holds exactly what the call
// reads or writes; a mismatch stops the build.
static_assert(kEd25519PublicKeyBytes == crypto_sign_PUBLICKEYBYTES);
static_assert(kEd25519SignatureBytes == crypto_sign_BYTES);
static_assert(kBlake2b512Bytes == crypto_generichash_BYTES_MAX);

// libsodium takes unsigned bytes; the length always travels separately, so an empty view is passed
// with length zero.
const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

// The first call's result is kept for the process's life: a failed start is never retried.
bool signature_primitives_ready() {
  // sodium_init is safe to call from several threads, but one call suffices.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool verify_ed25519(const Ed25519Signature& signature, std::string_view message,
                    const Ed25519PublicKey& public_key) {
  return crypto_sign_verify_detached(signature.data(), bytes(message), message.size(),
                                     public_key.data()) == 0;
}

// A null key of length zero and the full 64-byte output give plain BLAKE2b-512; the array starts
// zeroed.
Blake2b512Hash blake2b_512(std::string_view data) {
  Blake2b512Hash hash{};
  crypto_generichash(hash.data(), hash.size(), bytes(data), data.size(), nullptr, 0);
  return hash;
}

}  // namespace vidora::update
