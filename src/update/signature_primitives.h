// The two cryptographic primitives that signature checks of releases need:
// Ed25519 verification of a detached signature and the BLAKE2b-512 hash.
// One implementation per signature library, picked by the build, so that
// the parsing of signature files stays free of library calls.
//
// Threads: every function may be called from any thread at any time; the
// library is set up once, on the first call, by whichever thread comes
// first. Nothing is kept between calls.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vidora::update {

inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;
inline constexpr std::size_t kBlake2b512Bytes = 64;

using Ed25519PublicKey = std::array<unsigned char, kEd25519PublicKeyBytes>;
using Ed25519Signature = std::array<unsigned char, kEd25519SignatureBytes>;
using Blake2b512Hash = std::array<unsigned char, kBlake2b512Bytes>;

/// False when the signature library could not be started; the other
/// functions must not be called then.
[[nodiscard]] bool signature_primitives_ready();

/// True when `signature` is a valid Ed25519 signature of `message` (the
/// message itself, not a hash of it) by `public_key`.
[[nodiscard]] bool verify_ed25519(const Ed25519Signature& signature, std::string_view message,
                                  const Ed25519PublicKey& public_key);

/// BLAKE2b with a 64-byte output and no key.
[[nodiscard]] Blake2b512Hash blake2b_512(std::string_view data);

}  // namespace vidora::update
