/*
 * Checks a minisign signature of some data against a public key, both given as Base64 of the whole
 * text file. parse_public_key and parse_signature decode the Base64, split the text into lines and
 * take the key id, key or signature bytes out of the fixed-size binary lines. verify_minisign then
 * requires the two key ids to match. It verifies the Ed25519 signature over the data, or over its
 * BLAKE2b-512 hash when the algorithm is "ED", and then the global signature over the signature
 * bytes followed by the trusted comment. The signature library must report ready before any of
 * this runs.
 */
#include "update/minisign.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "update/base64.h"
#include "update/signature_primitives.h"

namespace vidora::update {
namespace {

using Failure = std::unexpected<std::string>;

// Both comment lines must begin with these prefixes. Only the trusted one is covered by a
// signature.
constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kAlgorithmBytes = 2;
constexpr std::size_t kKeyIdBytes = 8;
// A key line decodes to the two algorithm bytes, the eight key id bytes and then the key. A
// signature line has the same layout with the signature in place of the key.
constexpr std::size_t kKeyLineBytes = kAlgorithmBytes + kKeyIdBytes + kEd25519PublicKeyBytes;
constexpr std::size_t kSignatureLineBytes = kAlgorithmBytes + kKeyIdBytes + kEd25519SignatureBytes;

struct PublicKey {
  std::uint64_t key_id = 0;
  Ed25519PublicKey key{};
};

struct Signature {
  // Set when the algorithm bytes are "ED": the signature then covers the BLAKE2b-512 hash of the
  // data instead of the data itself.
  bool prehashed = false;
  std::uint64_t key_id = 0;
  Ed25519Signature signature{};
  std::string trusted_comment;
  Ed25519Signature global_signature{};
};

/// The file's lines without their line ends ("\n" or "\r\n"); empty lines at
/// the end are dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  // For example, "a\r\nb\n\n" gives "a", then "b", then an empty line that the final loop drops,
  // leaving two lines. An empty line in the middle is kept, so the exact line counts below reject
  // it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::uint64_t read_key_id(const unsigned char* id) {
  // Stored least significant byte first; shown as one hexadecimal number.
  std::uint64_t value = 0;
  // The loop walks from the last byte to the first, so the last byte ends up most significant.
  // Bytes 01 followed by seven zero bytes give 1.
  for (std::size_t i = kKeyIdBytes; i-- > 0;) value = value << 8 | id[i];
  return value;
}

/// The two algorithm bytes as "`Ed`", or in hexadecimal when not printable.
std::string algorithm_name(const unsigned char* algorithm) {
  // Bytes 'E','d' give "`Ed`"; bytes 0x00,0x01 give "0x0001".
  const auto printable = [](unsigned char c) { return c >= 0x20 && c < 0x7f; };
  if (printable(algorithm[0]) && printable(algorithm[1])) {
    return fmt::format("`{}{}`", static_cast<char>(algorithm[0]), static_cast<char>(algorithm[1]));
  }
  return fmt::format("0x{:02X}{:02X}", algorithm[0], algorithm[1]);
}

/// Decodes a line holding exactly `size` bytes.
template <std::size_t size>
std::optional<std::array<unsigned char, size>> decode_line(std::string_view line) {
  const std::optional<std::string> decoded = decode_base64(line);
  // A decoded line that is shorter or longer than expected is refused, so the memcpy below never
  // reads past the decoded bytes.
  if (!decoded || decoded->size() != size) return std::nullopt;
  std::array<unsigned char, size> out{};
  std::memcpy(out.data(), decoded->data(), size);
  return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64) {
  const std::optional<std::string> file = decode_base64(base64);
  if (!file) return Failure("minisign: the public key is not valid Base64");
  const std::vector<std::string_view> lines = lines_of(*file);
  // Exactly two lines, an untrusted comment and the key line, after trailing empty lines have been
  // dropped.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return Failure(
        "minisign: the public key is not a public-key file (an untrusted comment and a key line)");
  }
  const auto line = decode_line<kKeyLineBytes>(lines[1]);
  if (!line) return Failure("minisign: the public key's key line is malformed");
  // A public key accepts only "Ed", while a signature may also say "ED".
  if (std::memcmp(line->data(), "Ed", kAlgorithmBytes) != 0) {
    return Failure(fmt::format("minisign: the public key is not an Ed25519 key (algorithm {})",
                               algorithm_name(line->data())));
  }
  PublicKey key;
  key.key_id = read_key_id(line->data() + kAlgorithmBytes);
  std::memcpy(key.key.data(), line->data() + kAlgorithmBytes + kKeyIdBytes, key.key.size());
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view base64) {
  const std::optional<std::string> file = decode_base64(base64);
  if (!file) return Failure("minisign: the signature is not valid Base64");
  const std::vector<std::string_view> lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return Failure(
        "minisign: the signature is not a signature file (an untrusted comment, the signature, a "
        "trusted comment and its signature)");
  }
  const auto line = decode_line<kSignatureLineBytes>(lines[1]);
  if (!line) return Failure("minisign: the signature line is malformed");
  const auto global = decode_line<kEd25519SignatureBytes>(lines[3]);
  if (!global) return Failure("minisign: the trusted comment's signature line is malformed");

  Signature signature;
  const std::string_view algorithm(reinterpret_cast<const char*>(line->data()), kAlgorithmBytes);
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return Failure(fmt::format("minisign: the signature uses an unknown algorithm {}",
                               algorithm_name(line->data())));
  }
  signature.key_id = read_key_id(line->data() + kAlgorithmBytes);
  std::memcpy(signature.signature.data(), line->data() + kAlgorithmBytes + kKeyIdBytes,
              signature.signature.size());
  // The trusted comment keeps everything after its prefix, spaces included, because those exact
  // bytes are what the global signature covers.
  signature.trusted_comment = lines[2].substr(kTrustedPrefix.size());
  signature.global_signature = *global;
  return signature;
}

}  // namespace

std::expected<void, std::string> verify_minisign(std::string_view data,
                                                 std::string_view signature_base64,
                                                 std::string_view public_key_base64) {
  // The check comes before any parsing, so a library that failed to start is reported as such
  // rather than as a bad signature.
  if (!signature_primitives_ready())
    return Failure("minisign: the signature library could not be started");
  auto key = parse_public_key(public_key_base64);
  if (!key) return Failure(std::move(key.error()));
  auto signature = parse_signature(signature_base64);
  if (!signature) return Failure(std::move(signature.error()));
  // The ids are shown as 16 hexadecimal digits, in the number form read_key_id gives.
  if (signature->key_id != key->key_id) {
    return Failure(fmt::format(
        "minisign: the signature was made with another key (key id {:016X}, the public key's is "
        "{:016X})",
        signature->key_id, key->key_id));
  }

  // The hash is declared outside the branch because message may point into it, and a hash scoped
  // to the branch would leave message dangling at the verify call.
  Blake2b512Hash hash{};
  std::string_view message = data;
  if (signature->prehashed) {
    hash = blake2b_512(data);
    message = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  if (!verify_ed25519(signature->signature, message, key->key)) {
    return Failure("minisign: invalid signature");
  }

  // The global message is the raw signature bytes followed by the trusted comment. Verifying it
  // ties the comment to this particular signature, so the comment cannot be moved onto another.
  std::string global_message(reinterpret_cast<const char*>(signature->signature.data()),
                             signature->signature.size());
  global_message += signature->trusted_comment;
  if (!verify_ed25519(signature->global_signature, global_message, key->key)) {
    return Failure("minisign: invalid signature of the trusted comment");
  }
  return {};
}

}  // namespace vidora::update
