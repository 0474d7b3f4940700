/*
 * Takes key pairs through their whole use: a raw pair is generated or written out from known
 * bytes, SigningKey::from_raw prepares it, and the signature is checked against the public key.
 * ECDSA signatures differ from run to run, so they are verified rather than compared, while a
 * fixed Ed25519 vector is compared byte for byte. Other tests spoil one part of a good key and
 * expect the matching error, or make several keys share a thread's signing object.
 */
#include "common/passkey/keys/keys.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "common/encoding/hex.h"
#include "testing/signatures.h"

namespace passkey {
namespace {

using testsupport::spki_verifies;

// For literals in this test only: the result is dereferenced unchecked, so `h` must be valid hex.
Bytes unhex(std::string_view h) { return *encoding::hex_decode(h); }

TEST(Keys, GenerateSignAndVerifyThroughTheSubjectPublicKeyInfo) {
  const Bytes message(69, 0xAB);
  for (std::int64_t alg : {-7, -9, -8, -19}) {
    auto key = generate_key_pair(alg);
    ASSERT_TRUE(key) << alg;
    EXPECT_EQ(key->alg, alg);
    EXPECT_EQ(key->x.size(), 32u);
    EXPECT_EQ(key->d.size(), 32u);
    // Ed25519 has no second coordinate; its empty `y` also adds nothing to the expected encoding
    // below.
    EXPECT_EQ(key->y.size(), key->kind == KeyKind::P256 ? 32u : 0u);
    auto signer = SigningKey::from_raw(*key);
    ASSERT_TRUE(signer) << alg;
    auto sig = signer->sign(message);
    ASSERT_TRUE(sig) << alg;
    if (key->kind == KeyKind::Ed25519) {
      EXPECT_EQ(sig->size(), 64u);
    } else {
      // The DER length varies with the leading bytes of r and s, so only the outer tag is fixed.
      EXPECT_EQ((*sig)[0], 0x30) << "DER SEQUENCE";
    }
    const Bytes spki = signer->subject_public_key_info();
    EXPECT_TRUE(spki_verifies(spki, message, *sig, key->kind == KeyKind::P256)) << alg;
    // RFC 5480 (named curve, uncompressed point) and RFC 8410 encodings.
    const std::string prefix = key->kind == KeyKind::P256 ? "3059301306072a8648ce3d020106082a8648ce3d03010703420004"
                                                          : "302a300506032b6570032100";
    // The P-256 prefix is 27 bytes and ends in the 04 of an uncompressed point; with x and y that
    // makes 91, the 0x59 of its header plus two. For Ed25519 it is 12 + 32 = 44, or 0x2a plus two.
    EXPECT_EQ(encoding::hex_encode(spki), prefix + encoding::hex_encode(key->x) + encoding::hex_encode(key->y)) << alg;
    auto other = generate_key_pair(alg);
    EXPECT_NE(other->d, key->d);
  }
}

// Ed25519 signatures are deterministic, so the exact bytes can be expected. The message is empty,
// which must still give a full signature.
TEST(Keys, Ed25519Rfc8032TestOne) {
  RawKeyPair key{-8, KeyKind::Ed25519,
                 unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), {},
                 base::secret_bytes(unhex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f"))};
  auto signer = SigningKey::from_raw(key);
  ASSERT_TRUE(signer);
  auto sig = signer->sign({});
  ASSERT_TRUE(sig);
  EXPECT_EQ(encoding::hex_encode(*sig),
            "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
}

// Each case changes one thing in a freshly generated key, so the error can be put down to that
// change.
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
  // For a given x only y and p - y lie on the curve, so changing y by one takes the point off it.
  off_curve.y[31] ^= 1;
  RawKeyPair unknown = p256;
  // `kind` still says P256: from_raw goes by `alg` and looks it up before any length is checked.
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
  // Zero is the default `alg` of a RawKeyPair, so a pair that was never filled in has no kind.
  EXPECT_FALSE(key_kind(0));
}

// The private scalar must lie in [1, n-1]. At n-1 the public point is -G, so the largest
// scalar signs for a key of known bytes.
TEST(Keys, P256ScalarRangeAtItsEnds) {
  // The x of the base point G, which -G shares; the y below is p minus that of G.
  const Bytes gx = unhex("6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296");
  const Bytes minus_gy = unhex("b01cbd1c01e58065711814b583f061e9d431cca994cea1313449bf97c840ae0a");
  // The point is on the curve in every case, so a refusal can only come from the scalar.
  const auto with_scalar = [&](std::string_view d) {
    return RawKeyPair{-7, KeyKind::P256, gx, minus_gy, base::secret_bytes(unhex(d))};
  };
  // The order ends in 2551. The scalar ending in 2550 compares below it and passes; the order
  // itself is not below itself and fails, and zero is caught by a check of its own.
  const struct {
    const char* name;
    const char* d;
    bool accepted;
  } kCases[] = {
      {"zero", "0000000000000000000000000000000000000000000000000000000000000000", false},
      {"the order n", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551", false},
      {"above n", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632552", false},
      {"all ones", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", false},
      {"n - 1", "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550", true},
  };
  const Bytes message(69, 0x3C);
  for (const auto& c : kCases) {
    auto signer = SigningKey::from_raw(with_scalar(c.d));
    ASSERT_EQ(signer.has_value(), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(signer.error(), KeyError::MalformedKey) << c.name;
      continue;
    }
    // The public key encoded here is -G, so the signature verifies only if n - 1 was really the
    // scalar used.
    EXPECT_TRUE(spki_verifies(signer->subject_public_key_info(), message, *signer->sign(message), true)) << c.name;
  }
}

// Every P-256 signature on a thread goes through one signing object of that thread: keys used
// in turn, and on several threads at once, must each sign with their own scalar.
TEST(Keys, P256KeysInTurnAndOnSeveralThreadsSignWithTheirOwnScalar) {
  // With more than one key, each signature follows one by a different key, so a scalar left over
  // from the turn before would fail to verify.
  std::vector<SigningKey> signers;
  for (int i = 0; i < 3; ++i) signers.push_back(*SigningKey::from_raw(*generate_key_pair(-7)));
  const Bytes message(69, 0x77);
  // Reports through its result instead of test macros, so that it can run on any thread. One call
  // makes 4 x 3 = 12 signatures, and a missing one is never dereferenced because `&&` stops first.
  const auto sign_in_turn = [&] {
    bool all = true;
    for (int round = 0; round < 4; ++round) {
      for (const SigningKey& signer : signers) {
        const auto sig = signer.sign(message);
        all = all && sig && spki_verifies(signer.subject_public_key_info(), message, *sig, true);
      }
    }
    return all;
  };
  EXPECT_TRUE(sign_in_turn());
  std::vector<std::future<bool>> threads;
  // The async policy is needed: the default one may defer the work to get(), which would run it
  // all on this thread with a single signing object.
  for (int t = 0; t < 4; ++t) threads.push_back(std::async(std::launch::async, sign_in_turn));
  for (auto& t : threads) EXPECT_TRUE(t.get());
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
  // The lengths in the prefixes follow from the key size. For ML-DSA-44 the key has 1312 bytes;
  // the unused-bits byte makes 1313 (0x0521), and the 13-byte algorithm and 4-byte header make
  // 1330 (0x0532).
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
    // Built from the raw `x`, so the signature check does not depend on the encoding tested after
    // it.
    auto pub = mldsa::PublicKey::from_bytes(c.set, key->x);
    ASSERT_TRUE(pub);
    EXPECT_TRUE(pub->verify(message, *sig)) << c.alg;
    const Bytes spki = signer->subject_public_key_info();
    EXPECT_TRUE(encoding::hex_encode(spki).starts_with(c.spki_prefix)) << c.alg;
    // The key must be the very end of the encoding, with nothing after it.
    EXPECT_TRUE(std::equal(key->x.begin(), key->x.end(), spki.end() - static_cast<long>(key->x.size())));

    // The expanded private key is read as well; any other length is malformed.
    RawKeyPair expanded = *key;
    const auto seed = std::span<const std::uint8_t, mldsa::kSeedSize>(key->d.data(), mldsa::kSeedSize);
    // Expanded from the same seed, so the public key from above must verify its signatures too.
    expanded.d = mldsa::PrivateKey::from_seed(c.set, seed).expanded();
    auto expanded_signer = SigningKey::from_raw(expanded);
    ASSERT_TRUE(expanded_signer) << c.alg;
    EXPECT_TRUE(pub->verify(message, *expanded_signer->sign(message)));
    RawKeyPair odd = *key;
    // One byte more than the seed, which is the length of neither accepted form.
    odd.d.push_back(0);
    EXPECT_EQ(SigningKey::from_raw(odd).error(), KeyError::MalformedKey);
  }
}

}  // namespace
}  // namespace passkey
