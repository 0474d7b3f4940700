/*
 * Pins the hash, HMAC and comparison functions to fixed answers, compared as hex text so that a
 * mismatch prints readably. Nothing is shared between the tests.
 */
#include "common/crypto/digest.h"

#include <gtest/gtest.h>

#include "common/encoding/hex.h"

namespace crypto {
namespace {

// Returns an owning copy. A temporary passed straight to a span parameter lives until the end of
// the full expression, so the call never sees a dangling span.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Digest, Sha256KnownAnswers) {
  EXPECT_EQ(encoding::hex_encode(sha256("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(encoding::hex_encode(sha256("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// RFC 4231 test case 2 (short key) for SHA-256 and SHA-512; RFC 2202 case 2 for SHA-1.
TEST(Digest, HmacKnownAnswers) {
  const auto key = bytes("Jefe");
  const auto data = bytes("what do ya want for nothing?");
  EXPECT_EQ(encoding::hex_encode(hmac(HashAlgorithm::Sha1, key, data)),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(encoding::hex_encode(hmac(HashAlgorithm::Sha256, key, data)),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(encoding::hex_encode(hmac(HashAlgorithm::Sha512, key, data)),
            "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
            "caeab1a34d4a6b4b636e070a38bce737");
  EXPECT_EQ(hmac(HashAlgorithm::Sha256, {}, data).size(), 32u);  // empty key is allowed
}

TEST(Digest, ConstantTimeEqual) {
  EXPECT_TRUE(constant_time_equal(bytes("abc"), bytes("abc")));
  EXPECT_FALSE(constant_time_equal(bytes("abc"), bytes("abd")));
  // Equal up to the shorter length is not enough: lengths 3 and 2 must give false.
  EXPECT_FALSE(constant_time_equal(bytes("abc"), bytes("ab")));
}

}  // namespace
}  // namespace crypto
