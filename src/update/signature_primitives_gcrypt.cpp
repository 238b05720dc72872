// The primitives on libgcrypt, for the systems without a libsodium build.
#include <gcrypt.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <type_traits>

#include "update/signature_primitives.h"

namespace vidora::update {
namespace {

struct ExpressionDeleter {
  void operator()(gcry_sexp_t expression) const { gcry_sexp_release(expression); }
};
using Expression = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, ExpressionDeleter>;

// The library takes a byte string's length as an int.
bool fits_int(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

using PointBytes = std::array<unsigned char, 32>;

// Little-endian: the most significant byte last.
bool less_than(const unsigned char* value, const PointBytes& bound) {
  for (std::size_t i = bound.size(); i-- > 0;) {
    if (value[i] != bound[i]) return value[i] < bound[i];
  }
  return false;
}

// The order of the group the signatures work in.
constexpr PointBytes kGroupOrder = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
// The field's prime, 2^255 - 19.
constexpr PointBytes kFieldPrime = {
    0xed, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
// The points of order 1, 2, 4 and 8, without the sign bit of x (the top
// bit of the last byte).
constexpr std::array<PointBytes, 5> kSmallOrderPoints = {{
    {0x01},
    {0x00},
    {0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
     0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
    {0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4,
     0x89, 0xf2, 0xef, 0x98, 0xf0, 0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6,
     0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05},
    {0xc7, 0x17, 0x6a, 0x70, 0x3d, 0x4d, 0xd8, 0x4f, 0xba, 0x3c, 0x0b,
     0x76, 0x0d, 0x10, 0x67, 0x0f, 0x2a, 0x20, 0x53, 0xfa, 0x2c, 0x39,
     0xcc, 0xc6, 0x4e, 0xc7, 0xfd, 0x77, 0x92, 0xac, 0x03, 0x7a},
}};

bool has_small_order(const unsigned char* point) {
  PointBytes y{};
  std::copy_n(point, y.size(), y.begin());
  y.back() &= 0x7f;
  return std::find(kSmallOrderPoints.begin(), kSmallOrderPoints.end(), y) !=
         kSmallOrderPoints.end();
}

struct NumberDeleter {
  void operator()(gcry_mpi_t number) const { gcry_mpi_release(number); }
};
using Number = std::unique_ptr<std::remove_pointer_t<gcry_mpi_t>, NumberDeleter>;

Number number(unsigned long value) { return Number(gcry_mpi_set_ui(nullptr, value)); }

// Whether an encoded point lies on the curve: its y must have an x, that is
// (y² - 1) / (d·y² + 1) must be a square modulo the prime (Euler's
// criterion). The library must not see a point that does not: it stops the
// whole process instead of refusing the signature.
bool is_on_curve(const unsigned char* point) {
  PointBytes big_endian{};
  std::reverse_copy(point, point + big_endian.size(), big_endian.begin());
  big_endian.front() &= 0x7f;
  gcry_mpi_t scanned = nullptr;
  if (gcry_mpi_scan(&scanned, GCRYMPI_FMT_USG, big_endian.data(), big_endian.size(), nullptr) !=
      0) {
    return false;
  }
  const Number y(scanned);
  const Number prime = number(1);
  gcry_mpi_mul_2exp(prime.get(), prime.get(), 255);
  gcry_mpi_sub_ui(prime.get(), prime.get(), 19);
  const Number minus_one = number(0);
  gcry_mpi_sub_ui(minus_one.get(), prime.get(), 1);

  // d = -121665 / 121666
  const Number d = number(0);
  gcry_mpi_sub_ui(d.get(), prime.get(), 121665);
  const Number denominator = number(121666);
  if (!gcry_mpi_invm(denominator.get(), denominator.get(), prime.get())) return false;
  gcry_mpi_mulm(d.get(), d.get(), denominator.get(), prime.get());

  const Number y_squared = number(0);
  gcry_mpi_mulm(y_squared.get(), y.get(), y.get(), prime.get());
  const Number u = number(0);
  gcry_mpi_addm(u.get(), y_squared.get(), minus_one.get(), prime.get());
  const Number v = number(1);
  gcry_mpi_mulm(v.get(), d.get(), y_squared.get(), prime.get());
  gcry_mpi_addm(v.get(), v.get(), number(1).get(), prime.get());
  // v is never zero: -1/d is no square.
  if (!gcry_mpi_invm(v.get(), v.get(), prime.get())) return false;
  const Number x_squared = number(0);
  gcry_mpi_mulm(x_squared.get(), u.get(), v.get(), prime.get());
  if (gcry_mpi_cmp_ui(x_squared.get(), 0) == 0) return true;
  const Number half = number(0);
  gcry_mpi_rshift(half.get(), minus_one.get(), 1);
  const Number symbol = number(0);
  gcry_mpi_powm(symbol.get(), x_squared.get(), half.get(), prime.get());
  return gcry_mpi_cmp_ui(symbol.get(), 1) == 0;
}

bool is_canonical_point(const unsigned char* point) {
  PointBytes y{};
  std::copy_n(point, y.size(), y.begin());
  y.back() &= 0x7f;
  return less_than(y.data(), kFieldPrime);
}

// libsodium refuses these forms before any arithmetic: a second encoding of
// one signature (a scalar not below the group order), a key given in a
// second encoding, points of small order (with which one signature fits
// many messages) and points off the curve. libgcrypt accepts some of them
// and stops the whole process on others, so they are refused here: both
// libraries then accept exactly the same signatures.
bool is_well_formed(const Ed25519Signature& signature, const Ed25519PublicKey& public_key) {
  return less_than(signature.data() + 32, kGroupOrder) && !has_small_order(signature.data()) &&
         is_on_curve(signature.data()) && is_canonical_point(public_key.data()) &&
         !has_small_order(public_key.data()) && is_on_curve(public_key.data());
}

}  // namespace

bool signature_primitives_ready() {
  // The library must be told once, before any other call, which version the
  // program was built against and that its set-up is complete; after that
  // it may be used from several threads at once. Only public data passes
  // through it, so it needs no pool of secure memory.
  static const bool ready = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) != 0;
  }();
  return ready;
}

bool verify_ed25519(const Ed25519Signature& signature, std::string_view message,
                    const Ed25519PublicKey& public_key) {
  if (!signature_primitives_ready() || !fits_int(message.size()) ||
      !is_well_formed(signature, public_key)) {
    return false;
  }
  // An empty view may have no storage; the library wants a pointer anyway.
  const char* message_bytes = message.empty() ? "" : message.data();
  const int half = static_cast<int>(kEd25519SignatureBytes / 2);

  gcry_sexp_t raw = nullptr;
  if (gcry_sexp_build(&raw, nullptr, "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                      static_cast<int>(public_key.size()), public_key.data()) != 0) {
    return false;
  }
  Expression key(raw);
  raw = nullptr;
  if (gcry_sexp_build(&raw, nullptr, "(sig-val (eddsa (r %b) (s %b)))", half, signature.data(),
                      half, signature.data() + half) != 0) {
    return false;
  }
  Expression signature_value(raw);
  raw = nullptr;
  // Pure Ed25519: the message goes in whole and the library hashes it with
  // SHA-512 as the algorithm prescribes.
  if (gcry_sexp_build(&raw, nullptr, "(data (flags eddsa) (hash-algo sha512) (value %b))",
                      static_cast<int>(message.size()), message_bytes) != 0) {
    return false;
  }
  Expression data(raw);
  return gcry_pk_verify(signature_value.get(), data.get(), key.get()) == 0;
}

Blake2b512Hash blake2b_512(std::string_view data) {
  Blake2b512Hash hash{};
  if (!signature_primitives_ready()) return hash;
  gcry_md_hash_buffer(GCRY_MD_BLAKE2B_512, hash.data(), data.empty() ? "" : data.data(),
                      data.size());
  return hash;
}

}  // namespace vidora::update
