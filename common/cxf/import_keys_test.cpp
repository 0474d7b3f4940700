// The private keys the import reads, made and checked by code that did not write them: OpenSSL
// makes the PKCS#8 documents and verifies what the landed signing key signs; ssh-keygen reads
// the OpenSSH keys.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/crypto/openssl_handles.h"
#include "common/cxf/import.h"
#include "common/cxf/keys.h"
#include "common/cxf/reader.h"
#include "common/cxf/test_support.h"
#include "common/encoding/base64.h"
#include "common/encoding/hex.h"
#include "common/passkey/keys/keys.h"
#include "common/ssh/ssh_key.h"
#include "common/ssh/test_support.h"
#include "testing/signatures.h"

namespace cxf::importing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using W = CxfWarningKind;
namespace mp = passkey::murvanepasskey;

using crypto::Pkey;

// Makes a fresh key for one of four kinds of name: a NIST curve, an RSA variant, DSA, or an
// algorithm OpenSSL generates without further settings, which is how ED25519 gets through. The
// returned Pkey owns the key. An unknown name reaches the last line and gives a null handle, on
// which pkcs8 throws.
Pkey generated(const char* type) {
  if (std::string_view(type) == "P-256" || std::string_view(type) == "P-384") {
    return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", type));
  }
  // The prefix test takes both "RSA" and "RSA-PSS", and the full name goes to OpenSSL. The two
  // share a key size but differ in the algorithm their PKCS#8 document names, which the SSH tests
  // depend on.
  if (std::string_view(type).starts_with("RSA")) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    // Must start as null: EVP_PKEY_keygen then allocates the key, and if any step before it fails
    // the pointer stays null, so the one check after the calls covers them all.
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 2048);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    if (key == nullptr) throw std::runtime_error("no key");
    return Pkey(key);
  }
  // DSA needs two rounds: the first context generates domain parameters, the second is built from
  // those parameters and generates the key pair. The parameters are released only after the second
  // context is done with them.
  if (std::string_view(type) == "DSA") {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
    EVP_PKEY* params = nullptr;
    EVP_PKEY_paramgen_init(ctx);
    EVP_PKEY_CTX_set_dsa_paramgen_bits(ctx, 1024);
    EVP_PKEY_paramgen(ctx, &params);
    EVP_PKEY_CTX_free(ctx);
    ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(params);
    return Pkey(key);
  }
  return Pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, type));
}

// Encodes the private key as an unencrypted PKCS#8 DER document. The first i2d call, given no
// buffer, only measures the length; the second writes into a vector of exactly that size.
Bytes pkcs8(EVP_PKEY* key) {
  if (key == nullptr) throw std::runtime_error("no key to encode");
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
  Bytes out(static_cast<std::size_t>(i2d_PKCS8_PRIV_KEY_INFO(info, nullptr)));
  // i2d moves the pointer it is given past the bytes written, so it gets a copy rather than the
  // vector's own pointer.
  unsigned char* p = out.data();
  i2d_PKCS8_PRIV_KEY_INFO(info, &p);
  PKCS8_PRIV_KEY_INFO_free(info);
  return out;
}

// A payload opened up to the inside of one item's credentials array; convert closes it with
// "]}]}]}": credentials, item, items, account, accounts, payload. The item's title "K" is the
// first member of each warning expected below.
const std::string kHead =
    R"({"version":{"major":1,"minor":0},"exporterRpId":"rp","exporterDisplayName":"N","timestamp":1,"accounts":[)"
    R"({"id":"AA","username":"","email":"","collections":[],"items":[{"id":"AA","title":"K","credentials":[)";

// What one conversion gave. A payload that cannot be read never gets this far, since convert
// throws its error text.
struct Converted {
  models::ItemData item;
  std::vector<CxfWarning> warnings;
};
// Reads a payload holding the given credentials, one or several JSON objects joined by commas, and
// converts its single item. It calls convert_item directly, so no vault placement takes part in
// the results.
Converted convert(const std::string& credentials) {
  auto read = read_payload(kHead + credentials + "]}]}]}");
  if (!read) throw std::runtime_error(read.error().text);
  Converted out;
  out.item = convert_item(read->header.accounts[0].items[0], out.warnings);
  return out;
}

// The identifiers are base64url: "wdI" is C1 D2 and "dWg" is 75 68, the bytes the tests look for.
// The extensions text is spliced in raw after the key, so it has to start with its own comma.
std::string passkey_credential(const Bytes& key, const std::string& extensions = "") {
  return R"({"type":"passkey","credentialId":"wdI","rpId":"example.com","username":"alice","userDisplayName":"Alice",)"
         R"("userHandle":"dWg","key":")" +
         encoding::base64url_encode(key) + "\"" + extensions + "}";
}

// The stored passkey of the one passkey the item imported.
mp::MurvanePassKey stored_passkey(const Converted& converted) {
  // std::get throws unless the item became a login, so a wrong item kind fails the test here too.
  const auto& passkeys = std::get<models::LoginItem>(converted.item.content).passkeys;
  if (passkeys.size() != 1) throw std::runtime_error("no passkey imported");
  return mp::deserialize_stored_passkey(passkeys[0].content).value();
}

// Looks up a COSE key parameter by its integer label and returns its bytes. A missing label, or a
// value that is not a byte string, gives an empty vector; an Ed25519 key has no -3, so its second
// coordinate comes out empty.
Bytes param(const mp::MurvaneKey& key, std::int64_t label) {
  for (const auto& [l, v] : key.params) {
    if (l == mp::MurvaneLabel(label)) {
      if (const auto* b = std::get_if<base::SecretBytes>(&v)) return Bytes(b->begin(), b->end());
    }
  }
  return {};
}

// Signs with the landed signing key made from the stored COSE parameters.
Bytes sign_with_stored(const mp::MurvanePassKey& stored, const Bytes& message) {
  // Every key type other than EC2 is treated as Ed25519. The COSE labels are -2 for x, -3 for y
  // and -4 for the private part; -7 and -8 are the ES256 and EdDSA algorithm numbers.
  const bool ec = stored.key.key_type == mp::MurvaneRegisteredLabelKeyType(mp::MurvaneKeyType::EC2);
  passkey::RawKeyPair raw{ec ? -7 : -8, ec ? passkey::KeyKind::P256 : passkey::KeyKind::Ed25519, param(stored.key, -2),
                          param(stored.key, -3), base::secret_bytes(param(stored.key, -4))};
  return passkey::SigningKey::from_raw(raw).value().sign(message).value();
}

TEST(ImportPasskey, KeysFromOpenSslSignForOpenSslsPublicKey) {
  const Bytes message = testing::bytes_of("a challenge");
  for (const char* type : {"P-256", "ED25519"}) {
    const Pkey key = generated(type);
    const Converted got = convert(passkey_credential(pkcs8(key.get())));
    EXPECT_TRUE(got.warnings.empty()) << type;
    const auto& record = std::get<models::LoginItem>(got.item.content).passkeys.at(0);
    // The identifier is kept twice: keyId holds the payload's base64url text, credentialId below
    // the decoded bytes.
    EXPECT_EQ(record.keyId, "wdI");
    // The payload has only an rpId, which fills both domain and rpId; the name stays empty.
    EXPECT_EQ(record.domain, "example.com");
    EXPECT_EQ(record.rpId, "example.com");
    EXPECT_EQ(record.rpName, "");
    EXPECT_EQ(record.userName, "alice");
    EXPECT_EQ(record.userDisplayName, "Alice");
    // The one user handle of the payload fills both userId and userHandle.
    EXPECT_EQ(record.userId, (Bytes{0x75, 0x68}));
    EXPECT_EQ(record.userHandle, (Bytes{0x75, 0x68}));
    EXPECT_EQ(record.credentialId, (Bytes{0xC1, 0xD2}));
    EXPECT_EQ(record.createTime, 0u);
    EXPECT_FALSE(record.creationData);

    const mp::MurvanePassKey stored = stored_passkey(got);
    EXPECT_EQ(stored.counter, 0u);
    EXPECT_EQ(stored.user_name, "alice");
    EXPECT_EQ(stored.user_display_name, "Alice");
    EXPECT_EQ(stored.user_handle, (Bytes{0x75, 0x68}));
    EXPECT_FALSE(stored.extensions.hmac_secret);
    const bool ec = std::string_view(type) == "P-256";
    // An EC2 key carries curve, x, y and private part; the Ed25519 form has no y.
    EXPECT_EQ(stored.key.params.size(), ec ? 4u : 3u) << type;
    EXPECT_EQ(stored.key.algorithm, mp::MurvaneRegisteredLabelWithPrivateAlgorithm(ec ? mp::MurvaneAlgorithm::ES256
                                                                                      : mp::MurvaneAlgorithm::EdDSA));
    // Verification uses the key OpenSSL generated, not the stored public part, so it passes only
    // if the private key survived the import unchanged.
    EXPECT_TRUE(testsupport::key_verifies(key.get(), message, sign_with_stored(stored, message), ec)) << type;
  }
}

TEST(ImportPasskey, Rfc8410VersionTwoExample) {
  // RFC 8410 section 10.3: version 2, an attribute, and the public key.
  const auto der = encoding::base64_decode(
      "MHICAQEwBQYDK2VwBCIEINTuctv5E1hK1bbY8fdp+K06/nwoy/"
      "HU++CXqI9EdVhCoB8wHQYKKoZIhvcNAQkJFDEPDA1DdXJkbGUgQ2hhaXJzgSEAGb9E"
      "CWmEzf6FQbrBZ9w7lshQhqowtrbLDFw4rXAxZuE=");
  ASSERT_TRUE(der);
  const Converted got = convert(passkey_credential(*der));
  ASSERT_TRUE(got.warnings.empty());
  const mp::MurvanePassKey stored = stored_passkey(got);
  const Bytes rfc_public = *encoding::hex_decode("19bf44096984cdfe8541bac167dc3b96c85086aa30b6b6cb0c5c38ad703166e1");
  EXPECT_EQ(param(stored.key, -2), rfc_public);
  const Bytes message = testing::bytes_of("a challenge");
  // Built from the published public bytes alone, so the signature proves that the stored private
  // part belongs to them.
  const Pkey public_key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, rfc_public.data(), rfc_public.size()));
  EXPECT_TRUE(testsupport::key_verifies(public_key.get(), message, sign_with_stored(stored, message), false));

  // The same document with another public key is no key.
  Bytes wrong = *der;
  // The public key ends the document, so flipping the lowest bit of the last byte, E1 to E0,
  // leaves the DER structure and the private key intact. Only a comparison of the two halves can
  // reject it.
  wrong.back() ^= 1;
  EXPECT_FALSE(keys::read_ed25519_pkcs8(wrong));
}

// A key that cannot be imported costs the item that one passkey and one warning, never the
// credentials after it.
TEST(ImportPasskey, KeysThatAreNotImported) {
  const std::string reason =
      "Could not import passkey: could not decode the passkey's PKCS#8 key as EC P-256 or Ed25519";
  // The added zero lies outside the DER structure, so the document is still well formed by itself;
  // the reader has to check that it used up the whole input.
  Bytes trailing = pkcs8(generated("P-256").get());
  trailing.push_back(0);
  Bytes ed_trailing = pkcs8(generated("ED25519").get());
  ed_trailing.push_back(0);
  const std::pair<const char*, Bytes> kCases[] = {
      {"RSA", pkcs8(generated("RSA").get())},
      {"P-384", pkcs8(generated("P-384").get())},
      {"a byte after the P-256 document", trailing},
      {"a byte after the Ed25519 document", ed_trailing},
      {"empty", {}},
  };
  for (const auto& [name, key] : kCases) {
    // The bad key comes first and a good P-256 key second, so a count of one shows that the import
    // went on past the failure.
    const Converted got = convert(passkey_credential(key) + "," + passkey_credential(pkcs8(generated("P-256").get())));
    EXPECT_EQ(std::get<models::LoginItem>(got.item.content).passkeys.size(), 1u) << name;
    EXPECT_EQ(got.warnings, (std::vector<CxfWarning>{{"K", reason, W::malformedInput}})) << name;
  }
}

TEST(ImportPasskey, PrfSecrets) {
  const Bytes key = pkcs8(generated("ED25519").get());
  // Builds a passkey with the two secrets in base64url, "AAEC" being 00 01 02 and "AwQF" 03 04 05,
  // and returns it as stored.
  const auto hmac = [&](const std::string& with, const std::string& without) {
    return stored_passkey(
        convert(passkey_credential(key, R"(,"fido2Extensions":{"hmacCredentials":{"algorithm":"x","credWithUV":")" +
                                            with + R"(","credWithoutUV":")" + without + "\"}}")));
  };
  const auto equal = hmac("AAEC", "AAEC");
  ASSERT_TRUE(equal.extensions.hmac_secret);
  EXPECT_EQ(equal.extensions.hmac_secret->cred_with_uv, base::secret_bytes(Bytes{0, 1, 2}));
  // When both secrets are equal, only the one with user verification is stored and the other stays
  // unset.
  EXPECT_FALSE(equal.extensions.hmac_secret->cred_without_uv);
  const auto both = hmac("AAEC", "AwQF");
  EXPECT_EQ(both.extensions.hmac_secret->cred_without_uv, base::secret_bytes(Bytes{3, 4, 5}));
  // Other extensions alone store no secret.
  const auto none = stored_passkey(convert(passkey_credential(key, R"(,"fido2Extensions":{"credBlob":"AA"})")));
  EXPECT_FALSE(none.extensions.hmac_secret);
}

// The keyType is deliberately meaningless: the algorithm has to come from the PKCS#8 document. The
// comment goes into the JSON unescaped, so callers write their own JSON escapes; an empty one
// leaves the member out.
std::string ssh_credential(const Bytes& key, const std::string& comment = "") {
  return R"({"type":"ssh-key","keyType":"whatever","privateKey":")" + encoding::base64url_encode(key) + "\"" +
         (comment.empty() ? "" : R"(,"keyComment":")" + comment + "\"") + "}";
}
// A custom-fields credential with the single field "public_key". A null label leaves the member
// out, which decides whether an unconsumed field lands among the item's extra fields or in a named
// section.
std::string public_key_field(const std::string& line, const char* label = nullptr) {
  return R"({"type":"custom-fields")" + (label ? std::string(R"(,"label":")") + label + "\"" : "") +
         R"(,"fields":[{"fieldType":"string","value":")" + line + R"(","label":"public_key"}]})";
}

// The one-line public key of an OpenSSL key, built here from OpenSSL's own public parts.
std::string openssh_line(EVP_PKEY* key) {
  Bytes blob;
  // Writes an SSH string: a four-byte big-endian length, then the bytes. A 32-byte key thus starts
  // with 00 00 00 20.
  const auto put = [&](std::span<const std::uint8_t> bytes) {
    for (int shift = 24; shift >= 0; shift -= 8) blob.push_back(static_cast<std::uint8_t>(bytes.size() >> shift));
    blob.insert(blob.end(), bytes.begin(), bytes.end());
  };
  const auto put_text = [&](std::string_view text) { put(testing::bytes_of(text)); };
  const auto put_mpint = [&](const char* name) {
    // Null makes OpenSSL allocate the number, which is then freed here.
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    Bytes bytes(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, bytes.data());
    BN_free(bn);
    // SSH integers are signed, so a leading zero keeps a number with its top bit set positive. A
    // 2048-bit modulus takes 257 bytes this way, while the exponent 65537 stays 01 00 01.
    if (!bytes.empty() && bytes[0] & 0x80) bytes.insert(bytes.begin(), 0);
    put(bytes);
  };
  std::string algorithm;
  if (EVP_PKEY_is_a(key, "ED25519")) {
    algorithm = "ssh-ed25519";
    Bytes raw(32);
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key, raw.data(), &size);
    put_text(algorithm);
    put(raw);
  } else if (EVP_PKEY_is_a(key, "RSA")) {
    algorithm = "ssh-rsa";
    put_text(algorithm);
    // The ssh-rsa format puts the exponent before the modulus.
    put_mpint(OSSL_PKEY_PARAM_RSA_E);
    put_mpint(OSSL_PKEY_PARAM_RSA_N);
  } else {
    // Any key that is neither Ed25519 nor RSA is written as P-384; another curve would need its
    // own names and point size.
    algorithm = "ecdsa-sha2-nistp384";
    // An uncompressed P-384 point is one format byte and two 48-byte coordinates, 97 bytes in all.
    Bytes point(97);
    std::size_t size = 0;
    EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &size);
    point.resize(size);
    put_text(algorithm);
    put_text("nistp384");
    put(point);
  }
  return algorithm + " " + encoding::base64_encode(blob);
}

TEST(ImportSshKey, KeysFromOpenSslAreReadBySshKeygen) {
  if (!ssh::testing::have_ssh_keygen()) GTEST_SKIP() << "ssh-keygen is not installed";
  for (const char* type : {"ED25519", "RSA", "P-384"}) {
    const Pkey key = generated(type);
    // The doubled backslash reaches the JSON as an escaped line break. In the cleaned comment that
    // break is a space and the trailing space is gone.
    const Converted got = convert(ssh_credential(pkcs8(key.get()), "my key\\non two lines "));
    EXPECT_TRUE(got.warnings.empty()) << type;
    const auto& item = std::get<models::SshKeyItem>(got.item.content);
    const std::string expected = openssh_line(key.get());
    // ssh-keygen derives this line from the private key alone, so the comment in it must have been
    // stored inside the private key.
    const auto line = ssh::testing::ssh_keygen_public(item.privateKey);
    ASSERT_TRUE(line) << type;
    // The comment, cleaned as key generation cleans it, travels with the key.
    EXPECT_EQ(*line, expected + " my key on two lines") << type;
    EXPECT_EQ(item.publicKey, expected + " my key on two lines") << type;
  }
}

TEST(ImportSshKey, FirstImportableKeyAndThePublicKey) {
  const Pkey ed = generated("ED25519");
  const Bytes good = pkcs8(ed.get());
  const std::string derived = openssh_line(ed.get());
  const Pkey other = generated("ED25519");

  // A DSA key first: one warning, the next key imported; without "public_key" field the
  // public key is derived.
  const Converted dsa_first = convert(ssh_credential(pkcs8(generated("DSA").get())) + "," + ssh_credential(good));
  EXPECT_EQ(dsa_first.warnings,
            (std::vector<CxfWarning>{
                {"K", "Could not import SSH private key: unsupported or malformed PKCS#8 key", W::malformedInput}}));
  EXPECT_EQ(std::get<models::SshKeyItem>(dsa_first.item.content).publicKey, derived);

  // A matching field is consumed as written.
  const Converted matching = convert(ssh_credential(good) + "," + public_key_field(derived + " as written"));
  EXPECT_TRUE(matching.warnings.empty());
  EXPECT_EQ(std::get<models::SshKeyItem>(matching.item.content).publicKey, derived + " as written");
  EXPECT_TRUE(matching.item.extraFields.empty());

  // A field naming another key is kept beside the derived key, with a warning; the last
  // credential's field is the one compared.
  const std::string other_line = openssh_line(other.get());
  // The first field matches and the second does not, so the warning appears only if the last one
  // decides.
  const Converted mismatched =
      convert(ssh_credential(good) + "," + public_key_field(derived) + "," + public_key_field(other_line));
  EXPECT_EQ(std::get<models::SshKeyItem>(mismatched.item.content).publicKey, derived);
  EXPECT_EQ(mismatched.item.extraFields,
            (std::vector<models::ItemExtraField>{{"public_key", models::ExtraFieldText{other_line}}}));
  const std::vector<CxfWarning> kMismatch = {
      {"K", "SSH public key in the payload does not match its private key", W::malformedInput}};
  EXPECT_EQ(mismatched.warnings, kMismatch);
  // In a labelled credential the field stays in its section.
  const Converted in_section = convert(ssh_credential(good) + "," + public_key_field(other_line, "Keys"));
  EXPECT_EQ(std::get<models::SshKeyItem>(in_section.item.content).publicKey, derived);
  EXPECT_TRUE(in_section.item.extraFields.empty());
  EXPECT_EQ(std::get<models::SshKeyItem>(in_section.item.content).sections,
            (std::vector<models::CustomSection>{{"Keys", {{"public_key", models::ExtraFieldText{other_line}}}}}));
  EXPECT_EQ(in_section.warnings, kMismatch);

  // No key imports: an empty note, its codes kept.
  const Converted none = convert(ssh_credential(pkcs8(generated("RSA-PSS").get())) + "," +
                                 R"({"type":"totp","secret":"JBSWY3DP","period":30,"digits":6,"algorithm":"sha1"})");
  EXPECT_TRUE(std::holds_alternative<models::NoteItem>(none.item.content));
  ASSERT_EQ(none.item.extraFields.size(), 1u);
  EXPECT_EQ(none.item.extraFields[0].name, "TOTP");
  EXPECT_EQ(none.warnings,
            (std::vector<CxfWarning>{
                {"K", "Could not import SSH private key: unsupported or malformed PKCS#8 key", W::malformedInput},
                {"K", "Expected SshKey credential was not found; imported as an empty note", W::malformedInput}}));
}

}  // namespace
}  // namespace cxf::importing
