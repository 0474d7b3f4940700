#include "common/passkey/keys/keys.h"

#include <gtest/gtest.h>

#include "common/encoding/hex.h"
#include "testing/signatures.h"

namespace passkey {
namespace {

using testsupport::spki_verifies;

Bytes unhex(std::string_view h) { return *encoding::hex_decode(h); }

TEST(Keys, GenerateSignAndVerifyThroughTheSubjectPublicKeyInfo) {
  const Bytes message(69, 0xAB);
  for (std::int64_t alg : {-7, -9, -8, -19}) {
    auto key = generate_key_pair(alg);
    ASSERT_TRUE(key) << alg;
    EXPECT_EQ(key->alg, alg);
    EXPECT_EQ(key->x.size(), 32u);
    EXPECT_EQ(key->d.size(), 32u);
    EXPECT_EQ(key->y.size(), key->kind == KeyKind::P256 ? 32u : 0u);
    auto signer = SigningKey::from_raw(*key);
    ASSERT_TRUE(signer) << alg;
    auto sig = signer->sign(message);
    ASSERT_TRUE(sig) << alg;
    if (key->kind == KeyKind::Ed25519) {
      EXPECT_EQ(sig->size(), 64u);
    } else {
      EXPECT_EQ((*sig)[0], 0x30) << "DER SEQUENCE";
    }
    const Bytes spki = signer->subject_public_key_info();
    EXPECT_TRUE(spki_verifies(spki, message, *sig, key->kind == KeyKind::P256)) << alg;
    // RFC 5480 (named curve, uncompressed point) and RFC 8410 encodings.
    const std::string prefix = key->kind == KeyKind::P256 ? "3059301306072a8648ce3d020106082a8648ce3d03010703420004"
                                                          : "302a300506032b6570032100";
    EXPECT_EQ(encoding::hex_encode(spki), prefix + encoding::hex_encode(key->x) + encoding::hex_encode(key->y)) << alg;
    auto other = generate_key_pair(alg);
    EXPECT_NE(other->d, key->d);
  }
}

TEST(Keys, Ed25519Rfc8032TestOne) {
  RawKeyPair key{-8, KeyKind::Ed25519,
                 unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), {},
                 base::secret_bytes(unhex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"))};
  auto signer = SigningKey::from_raw(key);
  ASSERT_TRUE(signer);
  auto sig = signer->sign({});
  ASSERT_TRUE(sig);
  EXPECT_EQ(encoding::hex_encode(*sig),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
}

TEST(Keys, RefusesUnusableKeys) {
  auto p256 = *generate_key_pair(-7);
  struct Case {
    const char* name;
    RawKeyPair key;
    KeyError error;
  };
  RawKeyPair short_d = p256;
  short_d.d.pop_back();
  RawKeyPair off_curve = p256;
  off_curve.y[31] ^= 1;
  RawKeyPair unknown = p256;
  unknown.alg = -257;
  RawKeyPair ed_short = *generate_key_pair(-8);
  ed_short.x.resize(31);
  const Case kCases[] = {
      {"short private key", short_d, KeyError::MalformedKey},
      {"point off the curve", off_curve, KeyError::MalformedKey},
      {"unknown algorithm", unknown, KeyError::UnsupportedAlgorithm},
      {"short Ed25519 public key", ed_short, KeyError::MalformedKey},
  };
  for (const Case& c : kCases) {
    auto signer = SigningKey::from_raw(c.key);
    ASSERT_FALSE(signer) << c.name;
    EXPECT_EQ(signer.error(), c.error) << c.name;
  }
  EXPECT_EQ(generate_key_pair(-257).error(), KeyError::UnsupportedAlgorithm);
  EXPECT_FALSE(key_kind(0));
}

}  // namespace
}  // namespace passkey

namespace passkey {
namespace {

TEST(Keys, MlDsaSeedKeysSignAndCarryTheirSubjectPublicKeyInfo) {
  struct Case {
    std::int64_t alg;
    mldsa::ParameterSet set;
    const char* spki_prefix;  // RFC 9881 encodings
  };
  const Case kCases[] = {
      {-48, mldsa::ParameterSet::MlDsa44, "30820532300b0609608648016503040311038205210"},
      {-49, mldsa::ParameterSet::MlDsa65, "308207b2300b0609608648016503040312038207a100"},
      {-50, mldsa::ParameterSet::MlDsa87, "30820a32300b060960864801650304031303820a2100"},
  };
  const Bytes message(69, 0x5A);
  for (const Case& c : kCases) {
    auto key = generate_key_pair(c.alg);
    ASSERT_TRUE(key) << c.alg;
    EXPECT_EQ(key->d.size(), mldsa::kSeedSize);
    EXPECT_EQ(key->x.size(), mldsa::public_key_size(c.set));
    auto signer = SigningKey::from_raw(*key);
    ASSERT_TRUE(signer) << c.alg;
    auto sig = signer->sign(message);
    ASSERT_TRUE(sig);
    auto pub = mldsa::PublicKey::from_bytes(c.set, key->x);
    ASSERT_TRUE(pub);
    EXPECT_TRUE(pub->verify(message, *sig)) << c.alg;
    const Bytes spki = signer->subject_public_key_info();
    EXPECT_TRUE(encoding::hex_encode(spki).starts_with(c.spki_prefix)) << c.alg;
    EXPECT_TRUE(std::equal(key->x.begin(), key->x.end(), spki.end() - static_cast<long>(key->x.size())));

    // The expanded private key is read as well; any other length is malformed.
    RawKeyPair expanded = *key;
    const auto seed = std::span<const std::uint8_t, mldsa::kSeedSize>(key->d.data(), mldsa::kSeedSize);
    expanded.d = mldsa::PrivateKey::from_seed(c.set, seed).expanded();
    auto expanded_signer = SigningKey::from_raw(expanded);
    ASSERT_TRUE(expanded_signer) << c.alg;
    EXPECT_TRUE(pub->verify(message, *expanded_signer->sign(message)));
    RawKeyPair odd = *key;
    odd.d.push_back(0);
    EXPECT_EQ(SigningKey::from_raw(odd).error(), KeyError::MalformedKey);
  }
}

}  // namespace
}  // namespace passkey
