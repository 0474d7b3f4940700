/*
 * Pins the authenticator's byte structures to literal hex and JSON, so a change in field order,
 * integer width or escaping shows up as a failed comparison. The creation test chains the builders
 * as a registration does, from COSE key to authenticator data to attestation object. The JSON
 * literal tests use the library's own output as the reference.
 */
#include "common/passkey/authenticator/authenticator_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/encoding/hex.h"

namespace passkey {
namespace {

std::string hex(std::span<const std::uint8_t> b) { return encoding::hex_encode(b); }

const char kRpHash[] = "a379a6f6eeafb9a55e378c118034e2751e682fab9f2d30ab13d2125586ce1947";  // SHA-256("example.com")

TEST(AuthenticatorData, CreationFixture) {
  RawKeyPair key{-7, KeyKind::P256, Bytes(32, 0x11), Bytes(32, 0x22), base::SecretBytes(32, 0x33)};
  Bytes cid(16);
  for (std::size_t i = 0; i < cid.size(); ++i) cid[i] = static_cast<std::uint8_t>(i);
  // a5 opens a map of five pairs; 01 02 is the key type, 03 26 the algorithm -7 (0x20 + 6), 20 01
  // the curve, and 21 58 20 starts the 32-byte x. Repeated key bytes 0x11 and 0x22 print as runs
  // of 1 and 2.
  const std::string cose = "a5010203262001215820" + std::string(64, '1') + "225820" + std::string(64, '2');
  EXPECT_EQ(hex(cose_public_key(key)), cose);

  const Bytes auth_data = creation_authenticator_data("example.com", cid, cose_public_key(key));
  const std::string expected = std::string(kRpHash) + "5d" + "00000000" + "4d757276616e654b656c746f4b657973" + "0010" +
                               "000102030405060708090a0b0c0d0e0f" + cose;
  EXPECT_EQ(hex(auth_data), expected);
  // 32 hash + 1 flags + 4 counter + 16 AAGUID + 2 length + 16 identifier + 77 COSE key = 148,
  // which is the 0x94 after 58 in the attestation object below.
  ASSERT_EQ(auth_data.size(), 148u);
  EXPECT_EQ(hex(none_attestation_object(auth_data)),
            "a363666d74646e6f6e656761747453746d74a06861757468446174615894" + expected);
}

TEST(AuthenticatorData, CosePublicKeysOfEachType) {
  struct Case {
    RawKeyPair key;
    std::string expected;
  };
  // A negative number n is encoded as -1 - n, so -8 gives 0x27, -19 gives 0x32 and -9 gives 0x28.
  // In the last case the length 0x0520 is 1312.
  const Case kCases[] = {
      {{-8, KeyKind::Ed25519, Bytes(32, 0xAA), {}, base::SecretBytes(32, 1)},
       "a4010103272006215820" + std::string(64, 'a')},
      {{-19, KeyKind::Ed25519, Bytes(32, 0xAA), {}, base::SecretBytes(32, 1)},
       "a4010103322006215820" + std::string(64, 'a')},
      {{-9, KeyKind::P256, Bytes(32, 0xAA), Bytes(32, 0xBB), base::SecretBytes(32, 1)},
       "a5010203282001215820" + std::string(64, 'a') + "225820" + std::string(64, 'b')},
      // AKP: kty 7, alg -48 (0x38 0x2f), pub under -1 as a 2-byte-length byte string.
      {{-48, KeyKind::MlDsa44, Bytes(1312, 0xCC), {}, base::SecretBytes(32, 1)},
       "a3010703382f20590520" + std::string(2 * 1312, 'c')},
  };
  for (const Case& c : kCases) EXPECT_EQ(hex(cose_public_key(c.key)), c.expected) << c.key.alg;
}

TEST(AuthenticatorData, AssertionIs37Bytes) {
  const Bytes data = assertion_authenticator_data("example.com", 8);
  EXPECT_EQ(hex(data), std::string(kRpHash) + "1d00000008");
  // Skips the 64 hex digits of the hash; the largest counter must fill its four bytes unchanged.
  EXPECT_EQ(hex(assertion_authenticator_data("example.com", 0xFFFFFFFF)).substr(64), "1dffffffff");
}

TEST(ClientDataJson, ByteExact) {
  // These bytes are +/8B in ordinary base64, so both characters that differ in base64url are
  // exercised.
  const Bytes challenge = {0xFB, 0xFF, 0x01};
  EXPECT_EQ(client_data_json("webauthn.get", challenge, "https://example.com"),
            R"({"type":"webauthn.get","challenge":"-_8B","origin":"https://example.com","crossOrigin":false})");
  EXPECT_EQ(client_data_json("webauthn.create", {}, "android:apk-key-hash:AAAA"),
            R"({"type":"webauthn.create","challenge":"","origin":"android:apk-key-hash:AAAA","crossOrigin":false})");
  EXPECT_EQ(client_data_json("webauthn.get", {}, "https://a\"b"),
            R"({"type":"webauthn.get","challenge":"","origin":"https://a\"b","crossOrigin":false})");
}

// The quick path for plain text writes what the JSON library writes.
TEST(JsonStringLiteral, AsTheLibraryEscapes) {
  // The explicit length 4 keeps the NUL byte inside the string.
  const std::string kTexts[] = {"",  "https://example.com", "a\"b", "a\\b", "tab\there", std::string("nul\0", 4),
                                "\x7f", "gr\xc3\xbc\xc3\x9f", "\x1f"};
  for (const std::string& text : kTexts) {
    EXPECT_EQ(json_string_literal(text), nlohmann::json(text).dump()) << text;
    EXPECT_EQ(json_string_literal(text, true), nlohmann::json(text).dump()) << text;
  }
  // 0xFF cannot occur in UTF-8; the lenient form replaces it with EF BF BD, the encoding of
  // U+FFFD.
  const std::string invalid = "a\xff";
  EXPECT_EQ(json_string_literal(invalid), "\"a\xef\xbf\xbd\"");
  EXPECT_THROW(json_string_literal(invalid, true), nlohmann::json::type_error);
}

}  // namespace
}  // namespace passkey
