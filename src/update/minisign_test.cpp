/*
 * Checks verify_minisign against fixed signature and key files through one table of cases. Each
 * case Base64-encodes a file text, often after editing one of its lines, and expects either
 * success or an error beginning with a given text. Small helpers split a file into lines, join
 * them back with a chosen line end, swap the second character of a line, and read the key id from
 * a public key's comment line. The fixture builds the texts once per suite in one Material, so
 * every test reads the same files.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vidora::update {
namespace {

// The keys and signatures below were made by the minisign program, an
// independent signer, and are kept fixed so that every build (whichever
// signature library it uses) checks its verifier against the same files.

std::string base64(std::string_view bytes, bool padded = true) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of up to three bytes is packed into 24 bits, missing bytes as zero, and count + 1
  // six-bit digits are written. So 1, 2 or 3 bytes give 2, 3 or 4 characters, and seven bytes give
  // 4 + 4 + 2 = 10 characters, padded to 12 with two '=' when padded is true.
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group = group << 8 | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    // The shifts 18, 12, 6 and 0 take digits from the top, and stopping at j == count drops digits
    // made only of zero filler.
    for (std::size_t j = 0; j <= count; ++j) out += kAlphabet[group >> (18 - 6 * j) & 63];
  }
  while (padded && out.size() % 4 != 0) out += '=';
  return out;
}

// Splits on '\n' and keeps no line end. Every text given here ends in '\n', so each find succeeds
// and the last line leaves begin equal to the size, which adds no empty entry. A '\r' before the
// '\n' would stay in the line.
std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < file.size()) {
    const std::size_t end = file.find('\n', begin);
    lines.push_back(file.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// The line end follows every line, the last included, so join(lines_of(t)) gives back t for a text
// ending in '\n'.
std::string join(const std::vector<std::string>& lines, std::string_view line_end = "\n") {
  std::string file;
  for (const std::string& line : lines) file += line + std::string(line_end);
  return file;
}

// The second Base64 character of a key or signature line holds the second
// algorithm letter: "RW" starts "Ed", "RU" starts "ED".
std::string with_algorithm_letter(const std::string& file, std::size_t line, char letter) {
  std::vector<std::string> lines = lines_of(file);
  lines[line][1] = letter;
  return join(lines);
}

// The key id that minisign writes into a public key's comment line, in 16
// hexadecimal digits (minisign leaves out leading zeros there).
std::string key_id_of(const std::string& key_file) {
  const std::string comment = lines_of(key_file).at(0);
  const std::string digits = comment.substr(comment.rfind(' ') + 1);
  return std::string(16 - std::min<std::size_t>(16, digits.size()), '0') + digits;
}

// Bytes of every kind, a NUL among them.
constexpr char kData[] = "Vidora 0.3.5\0\x01\xfe\xff installer bytes\n";

struct Material {
  // sizeof kData counts the terminating NUL, so subtracting 1 drops only that one. The
  // length-taking constructor keeps the embedded NUL and the bytes after it.
  std::string data = std::string(kData, sizeof kData - 1);
  // The public-key files' text.
  std::string key_a = R"(untrusted comment: minisign public key 77996FC141678211
RWQRgmdBwW+Zd5ETWIbti8HyhZFJpuxswNQlDfEFy6l3dCknB0I4oU35
)";
  std::string key_b = R"(untrusted comment: minisign public key CBD41DBAA822BEB2
RWSyviKouh3Uy508JfvKGC9Czzqa3BrY27/oLFY8S81a0jRFnLBE7jfB
)";
  // Signature files' text: of the data by key a (prehashed, then legacy),
  // by key b, and of an empty file by key a.
  std::string hashed_a = R"(untrusted comment: signature from minisign secret key
RUQRgmdBwW+Zd9OKX4Npj4FhFGH6W1IqmDajwi7g/90uCl+i3vX1K8wpqy3oe96tD9GRmygs7Ea1w9VDm4WmIP2ZlRdaEYLozwg=
trusted comment: vidora release release.bin
495C62JAfE1bZihgAi5OGX1QSjDnaSJWCwXiHUR6EV69quBigTtYvxstuhHu7J+FyBEEcjAcNe3F+dUzCDOIDw==
)";
  std::string legacy_a = R"(untrusted comment: signature from minisign secret key
RWQRgmdBwW+ZdwOhCbDoBzV14AsPAytoHq6JUNS3nu3gmnCAAi0crZ9vcxeI1X2/XsOeVF5cuZgpiHtkj7D1ZVpEJ1r2ifuIFAk=
trusted comment: vidora release release.bin
f0Lx55EFrEzhNdIxV9e4imOQvQjpNsVsN4DCHyiwTbvFDf7CaUM1pDMTByy7FVoZARD7f22IWXasv8dy40K8Dg==
)";
  std::string hashed_b = R"(untrusted comment: signature from minisign secret key
RUSyviKouh3Uy9i37lK3JrFWIvjiqF991RX8/w7A9a6rUQAH3jHgBXcudMDvnHOUC42zzDSWbJF/H+jcwX0NyaUUcDQfIl+ZvQ8=
trusted comment: vidora release release.bin
uqccmrSbNgGZ/f0ncGlYsowrEr9HNbNdJXF836rXOWHRrvEX9ylBuWdFOl1FGcFwPQsRdcvKiqRWkHHUDVBEDw==
)";
  std::string empty_hashed_a = R"(untrusted comment: signature from minisign secret key
RUQRgmdBwW+Zd0KNuumcaBoold95c+E9ewfQM1jqP+yVLVQARYphZctYpOD/RAoJ2ObgDxZ5J9aRYZQ2nHJVTq9m5+gFpNP1cQQ=
trusted comment: vidora release empty.bin
ocK//7i46PrlYj7UP53CKYzvQAW1JZQcpNVUa0+NT70bePWjPe1DouqHcmt/92X31NcAAhaKKDVWu8hXlxobDQ==
)";
  // As minisign shows them.
  std::string key_id_a = key_id_of(key_a);
  // Declaration order matters: key_a and key_b are built before key_id_a and key_id_b read them.
  std::string key_id_b = key_id_of(key_b);
};

class Minisign : public ::testing::Test {
 protected:
  // Material is built before the suite's first test and destroyed after its last, so every test
  // shares the same read-only texts.
  static void SetUpTestSuite() { material_ = std::make_unique<Material>(); }
  static void TearDownTestSuite() { material_.reset(); }

  static std::unique_ptr<Material> material_;
};

std::unique_ptr<Material> Minisign::material_;

// Guards the table's premises: the prehashed file's signature line starts "RU", the legacy one and
// the key start "RW", and the key ids differ, so "another key" really involves two keys.
TEST_F(Minisign, TheFilesHoldBothAlgorithms) {
  // The cases below rely on these forms.
  EXPECT_TRUE(material_->hashed_a.find("\nRU") != std::string::npos) << material_->hashed_a;
  EXPECT_TRUE(material_->legacy_a.find("\nRW") != std::string::npos) << material_->legacy_a;
  EXPECT_TRUE(material_->key_a.find("\nRW") != std::string::npos) << material_->key_a;
  EXPECT_NE(material_->key_id_a, material_->key_id_b);
}

TEST_F(Minisign, AcceptsOnlyWhatEveryCheckPasses) {
  const Material& m = *material_;
  std::string tampered_first = m.data;
  // Flips the lowest bit of the first byte, turning 'V' into 'W'.
  tampered_first[0] ^= 0x01;
  std::string tampered_last = m.data;
  // Flips the top bit of the final '\n', making it 0x8A, so the change sits in the data's last
  // byte.
  tampered_last.back() ^= 0x80;

  std::vector<std::string> altered_comment = lines_of(m.hashed_a);
  altered_comment[2] = "trusted comment: vidora release 9.9.9";
  std::vector<std::string> foreign_global = lines_of(m.hashed_a);
  foreign_global[3] = lines_of(m.legacy_a)[3];
  std::vector<std::string> no_trusted_part = lines_of(m.hashed_a);
  no_trusted_part.resize(2);
  std::vector<std::string> short_signature = lines_of(m.hashed_a);
  // Removing four characters drops one whole Base64 group, so the line still decodes, to three
  // fewer bytes, and the error concerns the line's form rather than its Base64.
  short_signature[1].resize(short_signature[1].size() - 4);
  std::vector<std::string> short_key = lines_of(m.key_a);
  short_key[1].resize(short_key[1].size() - 4);
  std::vector<std::string> no_comment_key = lines_of(m.key_a);
  no_comment_key[0] = "minisign public key " + m.key_id_a;

  // "signature Base64 cut short" keeps 61 characters, which leaves one character past the whole
  // groups; no Base64 length allows that, padded or not. "signature given as its file text" fails
  // too, because spaces and colons are outside the alphabet.
  struct Case {
    const char* name;
    std::string data;
    std::string signature;  // Base64 of the file
    std::string key;        // Base64 of the file
    std::string error;      // empty when the data must pass
  };
  // The first six cases must pass. The rest break, in turn, the data, the signature's checks, the
  // signature text, and the public key.
  const std::vector<Case> cases = {
      {"prehashed", m.data, base64(m.hashed_a), base64(m.key_a), ""},
      {"legacy", m.data, base64(m.legacy_a), base64(m.key_a), ""},
      {"empty data", "", base64(m.empty_hashed_a), base64(m.key_a), ""},
      {"without padding", m.data, base64(m.hashed_a, false), base64(m.key_a, false), ""},
      {"CRLF line ends", m.data, base64(join(lines_of(m.hashed_a), "\r\n")),
       base64(join(lines_of(m.key_a), "\r\n")), ""},
      {"no final line end", m.data, base64(m.hashed_a.substr(0, m.hashed_a.size() - 1)),
       base64(m.key_a.substr(0, m.key_a.size() - 1)), ""},

      {"first byte changed", tampered_first, base64(m.hashed_a), base64(m.key_a),
       "minisign: invalid signature"},
      {"last byte changed, legacy", tampered_last, base64(m.legacy_a), base64(m.key_a),
       "minisign: invalid signature"},
      {"one byte missing", m.data.substr(1), base64(m.hashed_a), base64(m.key_a),
       "minisign: invalid signature"},
      {"signature of other data", m.data, base64(m.empty_hashed_a), base64(m.key_a),
       "minisign: invalid signature"},
      {"prehashed read as legacy", m.data, base64(with_algorithm_letter(m.hashed_a, 1, 'W')),
       base64(m.key_a), "minisign: invalid signature"},
      {"legacy read as prehashed", m.data, base64(with_algorithm_letter(m.legacy_a, 1, 'U')),
       base64(m.key_a), "minisign: invalid signature"},
      {"another key", m.data, base64(m.hashed_b), base64(m.key_a),
       "minisign: the signature was made with another key (key id " + m.key_id_b +
           ", the public key's is " + m.key_id_a + ")"},
      {"trusted comment altered", m.data, base64(join(altered_comment)), base64(m.key_a),
       "minisign: invalid signature of the trusted comment"},
      {"global signature of another signature", m.data, base64(join(foreign_global)),
       base64(m.key_a), "minisign: invalid signature of the trusted comment"},

      {"signature not Base64", m.data, "not base64!", base64(m.key_a),
       "minisign: the signature is not valid Base64"},
      {"signature Base64 cut short", m.data, base64(m.hashed_a).substr(0, 61), base64(m.key_a),
       "minisign: the signature is not valid Base64"},
      {"signature file cut short", m.data, base64(m.hashed_a.substr(0, 120)), base64(m.key_a),
       "minisign: the signature is not a signature file"},
      {"empty signature", m.data, "", base64(m.key_a),
       "minisign: the signature is not a signature file"},
      {"signature without its trusted part", m.data, base64(join(no_trusted_part)), base64(m.key_a),
       "minisign: the signature is not a signature file"},
      {"signature line too short", m.data, base64(join(short_signature)), base64(m.key_a),
       "minisign: the signature line is malformed"},
      {"signature given as its file text", m.data, m.hashed_a, base64(m.key_a),
       "minisign: the signature is not valid Base64"},
      {"signature with an unknown algorithm", m.data,
       base64(with_algorithm_letter(m.hashed_a, 1, 'V')), base64(m.key_a),
       "minisign: the signature uses an unknown algorithm"},

      {"key not Base64", m.data, base64(m.hashed_a), "RWR***",
       "minisign: the public key is not "
       "valid Base64"},
      {"key given as its bare key line", m.data, base64(m.hashed_a), lines_of(m.key_a)[1],
       "minisign: the public key is not a public-key file"},
      {"key without its comment prefix", m.data, base64(m.hashed_a), base64(join(no_comment_key)),
       "minisign: the public key is not a public-key file"},
      {"key line too short", m.data, base64(m.hashed_a), base64(join(short_key)),
       "minisign: the public key's key line is malformed"},
      {"key of the prehash algorithm", m.data, base64(m.hashed_a),
       base64(with_algorithm_letter(m.key_a, 1, 'U')),
       "minisign: the public key is not an Ed25519 key (algorithm `ED`)"},
  };
  for (const Case& c : cases) {
    const auto verified = verify_minisign(c.data, c.signature, c.key);
    if (c.error.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is read only when
      // there is no value.
      EXPECT_TRUE(verified.has_value()) << c.name << ": " << verified.error();
      continue;
    }
    // ASSERT ends the test on an unexpected success, before error() could be read from a result
    // that holds a value.
    ASSERT_FALSE(verified.has_value()) << c.name;
    EXPECT_TRUE(verified.error().starts_with(c.error))
        << c.name << ": " << verified.error() << "\nexpected: " << c.error;
  }
}

}  // namespace
}  // namespace vidora::update
