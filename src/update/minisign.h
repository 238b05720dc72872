// Verification of minisign signatures (Ed25519), as releases are signed.
//
// Both the signature and the public key are given the way a release
// manifest and the built-in configuration carry them: as Base64 of the
// whole text of the signature file and of the public-key file. Trailing "="
// may be left off, as stored keys often are.
//
// A release passes only when every check holds: both files are well formed,
// the signature names the public key's key id, the Ed25519 signature covers
// the data (algorithm "Ed") or its BLAKE2b-512 hash (algorithm "ED"), and
// the global signature covers the signature with its trusted comment (so
// the comment cannot be altered either).
//
// Pure and thread-safe; the signature library is set up once, on first use,
// by whichever thread comes first. Every error text starts with "minisign:",
// so that a failure is always reported as a failed signature check.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vidora::update {

[[nodiscard]] std::expected<void, std::string> verify_minisign(std::string_view data,
                                                               std::string_view signature_base64,
                                                               std::string_view public_key_base64);

}  // namespace vidora::update
