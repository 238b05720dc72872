// The signature library behind the primitives, against published vectors:
// Ed25519's from its defining document and BLAKE2b's from its. Every build
// runs the same vectors, so the implementations on different libraries are
// held to one another.
#include "update/signature_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vidora::update {
namespace {

// Reads two hex digits at a time, so an odd trailing digit is dropped: "abc" gives the single byte
// 0xab. std::stoi throws on a pair it cannot read, which fails the test.
std::string from_hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// A wrong length is reported as a test failure, yet an array still comes back: extra bytes are cut
// off and missing ones stay zero, so later checks run on defined bytes.
template <std::size_t size>
std::array<unsigned char, size> array_from_hex(std::string_view hex) {
  const std::string bytes = from_hex(hex);
  std::array<unsigned char, size> out{};
  EXPECT_EQ(bytes.size(), size) << hex;
  std::copy_n(bytes.begin(), std::min(size, bytes.size()), out.begin());
  return out;
}

// Byte i is i * 7 modulo 256.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  return bytes;
}

// One published key, the message it signed and the detached signature.
struct SignedMessage {
  Ed25519PublicKey key;
  std::string message;
  Ed25519Signature signature;
};

// The vectors come in order of message length (0, 1 and 2 bytes); the tests take the first as
// their base and pair each vector with the next one.
std::vector<SignedMessage> published_signatures() {
  return {
      {array_from_hex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), "",
       array_from_hex<64>("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                          "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
      {array_from_hex<32>("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"),
       from_hex("72"),
       array_from_hex<64>("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                          "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
      {array_from_hex<32>("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"),
       from_hex("af82"),
       array_from_hex<64>("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                          "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a")},
  };
}

class SignaturePrimitives : public ::testing::Test {
 protected:
  // Every test stops here if the library could not start, since the other functions must not be
  // called then.
  void SetUp() override { ASSERT_TRUE(signature_primitives_ready()); }
};

// Each vector must pass as published and fail after any single change: one bit of R, one bit of S,
// one byte more of message, the next vector's key or the next vector's signature.
TEST_F(SignaturePrimitives, Ed25519AcceptsPublishedSignaturesOnlyAsTheyAre) {
  const std::vector<SignedMessage> vectors = published_signatures();
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    SCOPED_TRACE(i);
    const SignedMessage& v = vectors[i];
    EXPECT_TRUE(verify_ed25519(v.signature, v.message, v.key));

    Ed25519Signature changed_r = v.signature;
    changed_r[0] ^= 0x01;
    Ed25519Signature changed_s = v.signature;
    // Byte 40 lies in the second half, the scalar (bytes 32 to 63).
    changed_s[40] ^= 0x20;
    EXPECT_FALSE(verify_ed25519(changed_r, v.message, v.key));
    EXPECT_FALSE(verify_ed25519(changed_s, v.message, v.key));
    EXPECT_FALSE(verify_ed25519(v.signature, v.message + "x", v.key));
    // The index wraps: with three vectors, vector 2 is paired with vector 0.
    const SignedMessage& other = vectors[(i + 1) % vectors.size()];
    EXPECT_FALSE(verify_ed25519(v.signature, v.message, other.key));
    EXPECT_FALSE(verify_ed25519(other.signature, v.message, v.key));
  }
}

TEST_F(SignaturePrimitives, Ed25519RefusesSignaturesThatOnlyTheLaxEquationAccepts) {
  const SignedMessage published = published_signatures()[0];
  // The same signature with the group order added to its scalar: it
  // satisfies the verification equation, but a second valid form of one
  // signature must not exist.
  Ed25519Signature malleable = published.signature;
  // These 32 bytes replace the scalar half only; R and the message stay as published.
  const std::string scalar_plus_order =
      from_hex("4c8c7872aa064e049dbb3013fbf29380d25bf5f0595bbe24655141438e7a101b");
  std::copy(scalar_plus_order.begin(), scalar_plus_order.end(), malleable.begin() + 32);
  EXPECT_FALSE(verify_ed25519(malleable, published.message, published.key));

  // With a point of small order as the key, and one as the signature's
  // first half, and a zero scalar, one signature fits every message.
  const char* small_order_points[] = {
      "0100000000000000000000000000000000000000000000000000000000000000",
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0000000000000000000000000000000000000000000000000000000000000080",
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
      "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
      "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
  };
  // Each point is tried twice: as the key with a signature made of that point and a zero scalar,
  // on a message never signed, and as the key for a signature valid under another key.
  for (const char* point : small_order_points) {
    SCOPED_TRACE(point);
    const auto key = array_from_hex<32>(point);
    // Zero-filled, so after the copy R is the point itself and S is zero.
    Ed25519Signature trivial{};
    std::copy(key.begin(), key.end(), trivial.begin());
    EXPECT_FALSE(verify_ed25519(trivial, "any release at all", key));
    EXPECT_FALSE(verify_ed25519(published.signature, published.message, key));
  }
}

// Each case changes exactly one thing, the key or one half of the signature, so each refusal is
// tied to that one form.
TEST_F(SignaturePrimitives, Ed25519RefusesMalformedKeysAndSignatures) {
  const SignedMessage published = published_signatures()[0];
  struct Case {
    const char* name;
    std::string key;   // hex; the published key when empty
    std::string half;  // hex of a replaced half of the signature, when given
    // True replaces bytes 0 to 31 (R); false replaces bytes 32 to 63 (the scalar).
    bool first_half;
  };
  const Case cases[] = {
      {"key not on the curve", "0200000000000000000000000000000000000000000000000000000000000000",
       "", false},
      {"key in a second encoding (the field's prime)",
       "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", "", false},
      {"key of all ones", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", "",
       false},
      {"first half not on the curve", "",
       "0200000000000000000000000000000000000000000000000000000000000000", true},
      {"zero scalar", "", "0000000000000000000000000000000000000000000000000000000000000000",
       false},
      {"scalar of all ones", "", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty key text keeps the published key, so only the signature differs from a valid
    // triple.
    const Ed25519PublicKey key = c.key.empty() ? published.key : array_from_hex<32>(c.key);
    Ed25519Signature signature = published.signature;
    if (!c.half.empty()) {
      const std::string half = from_hex(c.half);
      std::copy(half.begin(), half.end(), signature.begin() + (c.first_half ? 0 : 32));
    }
    EXPECT_FALSE(verify_ed25519(signature, published.message, key));
  }
}

// Inputs of 0, 3, 128 and 300 bytes, each against its published 64-byte digest.
TEST_F(SignaturePrimitives, Blake2b512MatchesPublishedDigests) {
  struct Case {
    std::string data;
    const char* digest;
  };
  const std::vector<Case> cases = {
      {"",
       "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419"
       "d25e1031afee585313896444934eb04b903a685b1448b755d56f701afe9be2ce"},
      {"abc",
       "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
       "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
      // Exactly one block, then more than two: the last block is treated
      // apart from the others.
      {std::string(128, '\0'),
       "865939e120e6805438478841afb739ae4250cf372653078a065cdcfffca4caf7"
       "98e6d462b65d658fc165782640eded70963449ae1500fb0f24981d7727e22c41"},
      {patterned(300),
       "2ded56c1842538deaf0346ae8d4498b943b66c49b0041a98cdddd65d3a4ba027"
       "a8ecbf78fc780122ebde2e5d26f2eb2338dc5d0f307cb197cc95542eaf731822"},
  };
  for (const Case& c : cases) {
    // The size names the failing case, since the data may be zero bytes or binary that prints
    // badly.
    EXPECT_EQ(blake2b_512(c.data), array_from_hex<64>(c.digest)) << c.data.size() << " bytes";
  }
}

}  // namespace
}  // namespace vidora::update
