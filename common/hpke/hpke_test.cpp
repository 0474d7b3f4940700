/*
 * Checks HPKE against the vectors published with RFC 9180 and against keys made on the spot. The
 * vector file is Markdown: read_vectors turns it into Section values, our_sections keeps the
 * suites supported here, and the Rfc9180Vectors fixture loads them anew for each of its tests, or
 * skips when the file is absent. Those tests go from key derivation through the KEM and the key
 * schedule to single messages, comparing intermediate values on the way. The Hpke tests need no
 * file; they cover round trips, fresh randomness, altered input and small-order points.
 */
#include "common/hpke/hpke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/encoding/hex.h"
#include "common/hpke/internal/context.h"
#include "common/hpke/internal/x25519_kem.h"
#include "testing/shared_testdata.h"

namespace hpke {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Fields = std::map<std::string, std::string>;  // key -> hex, wrapped lines joined

constexpr std::string_view kVectors = "hpke/rfc9180-test-vectors.md";

Bytes bytes(const base::SecretBytes& s) { return Bytes(s.begin(), s.end()); }
template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N>& a) {
  return Bytes(a.begin(), a.end());
}
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
// The private key keeps whatever length it is given, so that a test can pass 31 bytes and see them
// refused. The public key is a fixed array: longer input is cut and shorter input leaves zeros at
// the end.
KeyPair pair(const Bytes& sk, const Bytes& pk) {
  KeyPair out{base::secret_bytes(sk), {}};
  std::copy_n(pk.begin(), std::min(pk.size(), out.public_key.size()), out.public_key.begin());
  return out;
}

// One "### ... Setup Information" section of the published vectors with its encryptions.
struct Section {
  std::string suite;  // the "## ..." heading
  Fields setup;
  std::vector<Fields> encryptions;

  // Throws when the key is absent or its value is not hex, so a misread vector file fails the test
  // with the suite and key named instead of comparing empty values.
  Bytes hex(const Fields& f, const std::string& key) const {
    const auto it = f.find(key);
    if (it == f.end()) throw std::runtime_error(suite + ": no " + key);
    auto decoded = encoding::hex_decode(it->second);
    if (!decoded) throw std::runtime_error(suite + ": " + key + " is not hex");
    return *decoded;
  }
  Bytes operator[](const std::string& key) const { return hex(setup, key); }
};

// Reads `key: hex` lines inside ~~~ fences; a value may start on the next line and wrap.
std::vector<Section> read_vectors(const std::string& markdown) {
  std::vector<Section> sections;
  std::string suite, block;
  bool fenced = false;
  // The map that a wrapped line extends, under last_key; null when there is nothing to extend. It
  // points into sections, whose push_back can move the elements, but that runs only outside a
  // fence, where current is null.
  Fields* current = nullptr;
  std::string last_key;
  std::istringstream in(markdown);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("~~~")) {
      fenced = !fenced;
      current = nullptr;
      continue;
    }
    if (!fenced) {
      if (line.starts_with("## ")) suite = line.substr(3);
      if (line.starts_with("### ")) {
        // The suite name is copied now, so the "## " heading has to come before its "### "
        // sections. Until a "#### " heading says otherwise, fenced lines belong to the setup.
        sections.push_back({suite, {}, {}});
        block = "setup";
      }
      if (line.starts_with("#### ")) block = line.substr(5);
      continue;
    }
    if (sections.empty() || line.empty()) continue;
    Section& s = sections.back();
    const auto colon = line.find(':');
    // Hex has no colon, so a line without one can only continue the value before it. "info:"
    // followed by "4f64" and "6520" ends up as info = "4f646520".
    if (colon == std::string::npos) {
      if (current != nullptr) (*current)[last_key] += line;  // a wrapped value
      continue;
    }
    last_key = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    if (block == "setup") {
      current = &s.setup;
    } else if (block == "Encryptions") {
      // This key opens a new encryption, so it must be the first in each group: the keys after it
      // go to the back() element. The emplace_back may move the earlier maps, which is why current
      // is set again right after it.
      if (last_key == "sequence number") s.encryptions.emplace_back();
      current = &s.encryptions.back();
    } else {
      // Blocks of other kinds are dropped, and the null pointer makes their wrapped lines go too.
      current = nullptr;
      continue;
    }
    (*current)[last_key] = value;
  }
  return sections;
}

// The base-mode X25519 / HKDF-SHA256 sections with AEAD 1, 2 or 3.
std::vector<Section> our_sections(const std::vector<Section>& all) {
  std::vector<Section> out;
  for (const Section& s : all) {
    // A field that is absent reads as empty and matches none of the numbers below. The vectors
    // write identifiers in decimal, so kem_id 32 is kKemX25519HkdfSha256, 0x0020.
    const auto field = [&](const char* k) { auto it = s.setup.find(k); return it == s.setup.end() ? "" : it->second; };
    const std::string aead = field("aead_id");
    if (field("mode") == "0" && field("kem_id") == "32" && field("kdf_id") == "1" &&
        (aead == "1" || aead == "2" || aead == "3")) {
      out.push_back(s);
    }
  }
  return out;
}

class Rfc9180Vectors : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto path = testsupport::shared_testdata(kVectors);
    // GTEST_SKIP returns from SetUp, so the path is not dereferenced when there is none, and the
    // test body does not run.
    if (!path) GTEST_SKIP() << testsupport::missing_testdata_message(kVectors);
    sections_ = our_sections(read_vectors(testsupport::read_file(*path)));
    // AES-128-GCM and ChaCha20-Poly1305; the RFC has no X25519 section with AES-256-GCM.
    ASSERT_EQ(sections_.size(), 2u);
  }
  std::vector<Section> sections_;
};

// The enumerators carry the registry's numbers, so "3" casts straight to ChaCha20Poly1305.
// our_sections has let through only 1, 2 and 3.
Aead aead_of(const Section& s) { return static_cast<Aead>(std::stoi(s.setup.at("aead_id"))); }

TEST_F(Rfc9180Vectors, DeriveKeyPairGivesBothKeyPairs) {
  for (const Section& s : sections_) {
    SCOPED_TRACE(s.suite);
    const auto e = derive_key_pair(s["ikmE"]);
    const auto r = derive_key_pair(s["ikmR"]);
    ASSERT_TRUE(e && r);
    EXPECT_EQ(bytes(e->private_key), s["skEm"]);
    EXPECT_EQ(bytes(e->public_key), s["pkEm"]);
    EXPECT_EQ(bytes(r->private_key), s["skRm"]);
    EXPECT_EQ(bytes(r->public_key), s["pkRm"]);
  }
}

TEST_F(Rfc9180Vectors, EncapDecapAndKeySchedule) {
  for (const Section& s : sections_) {
    SCOPED_TRACE(s.suite);
    // Passing the published ikmE in place of random bytes fixes the ephemeral key, which makes enc
    // and the shared secret comparable.
    const auto encapsulated = internal::encap(s["pkRm"], s["ikmE"]);
    ASSERT_TRUE(encapsulated);
    EXPECT_EQ(bytes(encapsulated->enc), s["enc"]);
    EXPECT_EQ(bytes(encapsulated->shared_secret), s["shared_secret"]);
    const auto decapsulated = internal::decap(s["enc"], pair(s["skRm"], s["pkRm"]));
    ASSERT_TRUE(decapsulated);
    EXPECT_EQ(bytes(*decapsulated), s["shared_secret"]);

    // Starts from the published shared secret, not the one computed above, so a mistake in the KEM
    // does not also show up as one in the key schedule.
    const auto context = internal::Context::base_mode(aead_of(s), s["shared_secret"], s["info"]);
    ASSERT_TRUE(context);
    EXPECT_EQ(bytes(context->key()), s["key"]);
    EXPECT_EQ(bytes(context->base_nonce()), s["base_nonce"]);
    EXPECT_EQ(bytes(context->exporter_secret()), s["exporter_secret"]);
  }
}

// Both sides count through the sequence numbers; the vectors' numbers (0, 1, 2, 4, 255, 256)
// are checked, and every message in between goes from the sender to the receiver.
TEST_F(Rfc9180Vectors, EveryEncryptionSealsAndOpens) {
  for (const Section& s : sections_) {
    SCOPED_TRACE(s.suite);
    auto sender = internal::Context::base_mode(aead_of(s), s["shared_secret"], s["info"]);
    auto receiver = internal::Context::base_mode(aead_of(s), s["shared_secret"], s["info"]);
    ASSERT_TRUE(sender && receiver);
    ASSERT_GE(s.encryptions.size(), 6u);
    for (const Fields& e : s.encryptions) {
      const std::uint64_t sequence = std::stoull(e.at("sequence number"));
      SCOPED_TRACE("sequence number " + std::to_string(sequence));
      // The counter can't be set, only advanced by a successful message. After number 4 is checked
      // both sides stand at 5, so 250 fillers take them to 255.
      while (sender->sequence() < sequence) {
        const auto filler = sender->seal({}, text("filler"));
        ASSERT_TRUE(filler);
        ASSERT_TRUE(receiver->open({}, *filler));
      }
      ASSERT_EQ(receiver->sequence(), sequence);
      // Read before sealing, since nonce() gives the nonce of the next message and seal moves the
      // counter on.
      EXPECT_EQ(bytes(*sender->nonce()), s.hex(e, "nonce"));
      const auto ct = sender->seal(s.hex(e, "aad"), s.hex(e, "pt"));
      ASSERT_TRUE(ct);
      EXPECT_EQ(*ct, s.hex(e, "ct"));
      // Opens the published ciphertext, so the receiver is tested by itself even if the sender's
      // output was wrong.
      const auto pt = receiver->open(s.hex(e, "aad"), s.hex(e, "ct"));
      ASSERT_TRUE(pt);
      EXPECT_EQ(bytes(*pt), s.hex(e, "pt"));
    }
  }
}

TEST_F(Rfc9180Vectors, SingleShotSealAndOpenAreSequenceZero) {
  for (const Section& s : sections_) {
    SCOPED_TRACE(s.suite);
    // Only the first encryption can be compared, because a single-shot call makes a new context
    // whose counter starts at 0.
    const Fields& first = s.encryptions.at(0);
    ASSERT_EQ(first.at("sequence number"), "0");
    const auto sealed =
        internal::seal_with_ikm(aead_of(s), s["pkRm"], s["info"], s.hex(first, "aad"), s.hex(first, "pt"), s["ikmE"]);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(bytes(sealed->enc), s["enc"]);
    EXPECT_EQ(sealed->ciphertext, s.hex(first, "ct"));
    const auto opened = open(aead_of(s), pair(s["skRm"], s["pkRm"]), s["enc"], s["info"], s.hex(first, "aad"), s.hex(first, "ct"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(bytes(*opened), s.hex(first, "pt"));
  }
}

TEST(Hpke, FreshKeysRoundTripWithEveryAead) {
  for (const Aead aead : {Aead::Aes128Gcm, Aead::Aes256Gcm, Aead::ChaCha20Poly1305}) {
    SCOPED_TRACE(static_cast<int>(aead));
    const auto recipient = generate_key_pair();
    ASSERT_TRUE(recipient);
    // The empty plaintext covers a ciphertext that is nothing but the 16-byte tag.
    for (const Bytes& pt : {Bytes{}, text("a CXF payload, deflated")}) {
      const auto sealed = seal(aead, recipient->public_key, text("importer"), text("request"), pt);
      ASSERT_TRUE(sealed);
      EXPECT_EQ(sealed->ciphertext.size(), pt.size() + kTagSize);
      const auto opened = open(aead, *recipient, sealed->enc, text("importer"), text("request"), sealed->ciphertext);
      ASSERT_TRUE(opened) << message(opened.error());
      EXPECT_EQ(bytes(*opened), pt);
    }
  }
}

TEST(Hpke, FreshKeysAndEphemeralKeysDiffer) {
  const auto a = generate_key_pair();
  const auto b = generate_key_pair();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->public_key, b->public_key);
  // Both calls get the same key, info, aad and plaintext, so only a new ephemeral key can make enc
  // differ.
  const auto s1 = seal(Aead::ChaCha20Poly1305, a->public_key, {}, {}, text("x"));
  const auto s2 = seal(Aead::ChaCha20Poly1305, a->public_key, {}, {}, text("x"));
  ASSERT_TRUE(s1 && s2);
  EXPECT_NE(s1->enc, s2->enc);
}

// Whatever differs between the two sides fails the open with the tag check.
TEST(Hpke, OpenRefusesAnyChange) {
  const auto recipient = generate_key_pair();
  const auto other = generate_key_pair();
  ASSERT_TRUE(recipient && other);
  const Bytes info = text("importer"), aad = text("{\"version\":0}"), pt = text("payload");
  const auto sealed = seal(Aead::Aes256Gcm, recipient->public_key, info, aad, pt);
  ASSERT_TRUE(sealed);
  // Sealing the 7-byte payload gives 23 bytes: index 0 lies in the encrypted body and back() in
  // the tag, so the two flips hit different parts.
  Bytes flipped_ct = sealed->ciphertext;
  flipped_ct[0] ^= 1;
  Bytes flipped_tag = sealed->ciphertext;
  flipped_tag.back() ^= 0x80;
  Bytes flipped_enc = bytes(sealed->enc);
  flipped_enc[5] ^= 4;
  const Bytes ct = sealed->ciphertext, enc = bytes(sealed->enc), sk = bytes(recipient->private_key),
              pk = bytes(recipient->public_key);

  struct Case {
    const char* name;
    Aead aead;
    Bytes sk, enc, info, aad, ct;
    Error error;
    Bytes pk = {};  // the recipient's when empty
  };
  // Each row changes one thing, or a matching key pair, from the call that works. Wrong lengths
  // and the all-zero point stop in decap with their own errors. A changed but well-formed key, enc
  // or info merely leads to another AEAD key, so it surfaces at the tag check. The public key
  // matters as well, because the KEM mixes it into the shared secret. With the tag cut, the last
  // 16 of the remaining 22 bytes are taken as the tag and don't match.
  const Case kCases[] = {
      {"other key pair", Aead::Aes256Gcm, bytes(other->private_key), enc, info, aad, ct, Error::AuthenticationFailed,
       bytes(other->public_key)},
      {"other private key", Aead::Aes256Gcm, bytes(other->private_key), enc, info, aad, ct, Error::AuthenticationFailed},
      {"other public key", Aead::Aes256Gcm, sk, enc, info, aad, ct, Error::AuthenticationFailed, bytes(other->public_key)},
      {"other AEAD", Aead::Aes128Gcm, sk, enc, info, aad, ct, Error::AuthenticationFailed},
      {"other info", Aead::Aes256Gcm, sk, enc, text("importeR"), aad, ct, Error::AuthenticationFailed},
      {"other aad", Aead::Aes256Gcm, sk, enc, info, text("{\"version\": 0}"), ct, Error::AuthenticationFailed},
      {"ciphertext byte", Aead::Aes256Gcm, sk, enc, info, aad, flipped_ct, Error::AuthenticationFailed},
      {"tag byte", Aead::Aes256Gcm, sk, enc, info, aad, flipped_tag, Error::AuthenticationFailed},
      {"encapsulated key byte", Aead::Aes256Gcm, sk, flipped_enc, info, aad, ct, Error::AuthenticationFailed},
      {"tag cut", Aead::Aes256Gcm, sk, enc, info, aad, Bytes(ct.begin(), ct.end() - 1), Error::AuthenticationFailed},
      {"shorter than a tag", Aead::Aes256Gcm, sk, enc, info, aad, Bytes(15, 0), Error::CiphertextTooShort},
      {"31-byte encapsulated key", Aead::Aes256Gcm, sk, Bytes(enc.begin(), enc.end() - 1), info, aad, ct,
       Error::InvalidEncapsulatedKey},
      {"31-byte private key", Aead::Aes256Gcm, Bytes(sk.begin(), sk.end() - 1), enc, info, aad, ct, Error::InvalidPrivateKey},
      {"all-zero encapsulated key", Aead::Aes256Gcm, sk, Bytes(32, 0), info, aad, ct, Error::KeyAgreementFailed},
      {"unknown AEAD", static_cast<Aead>(0xffff), sk, enc, info, aad, ct, Error::CryptoFailure},
  };
  // The unchanged input has to open first, or the refusals below would prove nothing.
  ASSERT_TRUE(open(Aead::Aes256Gcm, *recipient, enc, info, aad, ct));
  for (const Case& c : kCases) {
    const auto opened = open(c.aead, pair(c.sk, c.pk.empty() ? pk : c.pk), c.enc, c.info, c.aad, c.ct);
    // Must be an ASSERT: error() may only be called on a result that holds no value.
    ASSERT_FALSE(opened) << c.name;
    EXPECT_EQ(opened.error(), c.error) << c.name << ": " << message(opened.error());
  }
}

// Small-order points give an all-zero X25519 result, which must never key anything.
TEST(Hpke, SmallOrderPublicKeysAreRefused) {
  // X25519 coordinates are little-endian, so a 1 in the first byte is u = 1.
  Bytes one(32, 0);
  one[0] = 1;
  // u = 325606250916557431795983626356110631294008115727848805560023387167927233504 (order 8)
  const Bytes order8 = *encoding::hex_decode("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800");
  for (const Bytes& point : {Bytes(32, 0), one, order8}) {
    // An X25519 private scalar is clamped to a multiple of 8, so any point whose order divides 8
    // gives zero whatever the key. These points have the right length, hence KeyAgreementFailed
    // and not InvalidPublicKey.
    const auto sealed = seal(Aead::ChaCha20Poly1305, point, {}, {}, text("x"));
    ASSERT_FALSE(sealed) << encoding::hex_encode(point);
    EXPECT_EQ(sealed.error(), Error::KeyAgreementFailed);
    const auto kp = generate_key_pair();
    ASSERT_TRUE(kp);
    // Tries the same point on dh directly, with an ordinary private key, without going through
    // encap.
    EXPECT_EQ(internal::dh(*kp, point).error(), Error::KeyAgreementFailed);
  }
  const auto short_key = seal(Aead::ChaCha20Poly1305, Bytes(31, 9), {}, {}, text("x"));
  ASSERT_FALSE(short_key);
  EXPECT_EQ(short_key.error(), Error::InvalidPublicKey);
}

}  // namespace
}  // namespace hpke
