// The private keys the export writes, read back by code that did not write them: OpenSSL signs
// with them, ssh-keygen reads them.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/crypto/openssl_handles.h"
#include "common/cxf/export.h"
#include "common/cxf/keys.h"
#include "common/cxf/test_support.h"
#include "common/encoding/base64.h"
#include "common/encoding/hex.h"
#include "common/ssh/test_support.h"
#include "testing/signatures.h"

namespace cxf::exporting {
namespace {

using nlohmann::ordered_json;
using K = CxfCredentialKind;
using W = CxfWarningKind;
using Bytes = std::vector<std::uint8_t>;
namespace mp = passkey::murvanepasskey;

using crypto::Pkey;

Pkey load_pkcs8(const Bytes& der) {
  const unsigned char* p = der.data();
  Pkey key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
  EXPECT_EQ(p, der.data() + der.size());
  return key;
}

Bytes sign(EVP_PKEY* key, const Bytes& message, bool digest) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t size = 0;
  Bytes out;
  if (EVP_DigestSignInit(ctx, nullptr, digest ? EVP_sha256() : nullptr, nullptr, key) == 1 &&
      EVP_DigestSign(ctx, nullptr, &size, message.data(), message.size()) == 1) {
    out.resize(size);
    if (EVP_DigestSign(ctx, out.data(), &size, message.data(), message.size()) != 1) out.clear();
    out.resize(size);
  }
  EVP_MD_CTX_free(ctx);
  return out;
}

// The P-256 public key with the point (x, y), built by OpenSSL from the record's coordinates.
Pkey p256_public(const Bytes& x, const Bytes& y) {
  Bytes point = {0x04};
  point.insert(point.end(), x.begin(), x.end());
  point.insert(point.end(), y.begin(), y.end());
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0);
  OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(ctx);
  EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  return Pkey(key);
}

ordered_json exported_credentials(std::vector<models::Passkey> passkeys, std::vector<CxfWarning>* warnings = nullptr,
                                  const Restriction& restriction = std::vector<K>{K::passkey, K::note}) {
  models::LoginItem login;
  login.passkeys = std::move(passkeys);
  const auto items =
      testing::exported_items(testing::input({testing::entry(testing::item("P", login, "n"))}), restriction, warnings);
  return items[0]["credentials"];
}

TEST(ExportPasskey, KeysSignForTheStoredPublicKeys) {
  const Bytes message = testing::bytes_of("a message to sign");
  for (const std::int64_t alg : {-7, -8}) {
    const testing::StoredKey key = testing::stored_key(alg);
    const auto credentials = exported_credentials({testing::passkey_record(key.content)});
    ASSERT_EQ(credentials.size(), 2u) << alg;
    const auto& c = credentials[0];
    EXPECT_EQ(c["type"], "passkey");
    EXPECT_EQ(c["credentialId"], "wdI");
    EXPECT_EQ(c["rpId"], "example.com");
    EXPECT_EQ(c["username"], "alice");
    EXPECT_EQ(c["userDisplayName"], "Alice");
    EXPECT_EQ(c["userHandle"], "dWg");
    EXPECT_FALSE(c.contains("fido2Extensions"));
    const Bytes der = testing::base64url(c["key"].get<std::string>());
    const Pkey exported = load_pkcs8(der);
    ASSERT_TRUE(exported) << alg;
    const bool ec = alg == -7;
    const Bytes signature = sign(exported.get(), message, ec);
    Pkey stored_public = ec ? p256_public(key.pair.x, key.pair.y)
                            : Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.pair.x.data(), 32));
    EXPECT_TRUE(testsupport::key_verifies(stored_public.get(), message, signature, ec)) << alg;
    if (!ec) {
      // RFC 8410's fixed form.
      EXPECT_EQ(encoding::hex_encode(der), "302e020100300506032b657004220420" + encoding::hex_encode(key.pair.d));
    }
  }
}

TEST(ExportPasskey, SshKeygenReadsTheP256Key) {
  if (!ssh::testing::have_ssh_keygen()) GTEST_SKIP() << "ssh-keygen is not installed";
  const testing::StoredKey key = testing::stored_key(-7);
  const auto credentials = exported_credentials({testing::passkey_record(key.content)});
  const Bytes der = testing::base64url(credentials[0]["key"].get<std::string>());
  const auto line = ssh::testing::ssh_keygen_public(testing::pem("PRIVATE KEY", der));
  ASSERT_TRUE(line);
  ASSERT_TRUE(line->starts_with("ecdsa-sha2-nistp256 ")) << *line;
  const auto blob = encoding::base64_decode(line->substr(20, line->find(' ', 20) - 20));
  ASSERT_TRUE(blob);
  const std::string point = "04" + encoding::hex_encode(key.pair.x) + encoding::hex_encode(key.pair.y);
  EXPECT_TRUE(encoding::hex_encode(*blob).ends_with("00000041" + point));
}

TEST(ExportPasskey, PasskeysLeftOutWithTheirReason) {
  const testing::StoredKey ec = testing::stored_key(-7);
  const auto with = [&](auto change) {
    mp::MurvanePassKey record = ec.record;
    change(record);
    return testing::stored(record);
  };
  const auto param = [](std::int64_t label, mp::MurvaneValue value) {
    return std::pair<mp::MurvaneLabel, mp::MurvaneValue>(label, std::move(value));
  };
  struct Case {
    const char* name;
    base::SecretBytes content;
    std::string reason;
  };
  const Case kCases[] = {
      {"unreadable", base::secret_bytes(Bytes{0xc1}),
       "SerializationError(\"Error deserializing SerializedPassKey: TypeMismatch(Reserved)\")"},
      {"non-zero counter", with([](auto& r) { r.counter = 1; }),
       "passkey uses a non-zero signature counter and must be excluded from the export"},
      {"RSA key", with([](auto& r) { r.key.key_type = mp::MurvaneKeyType::RSA; }),
       "unsupported passkey key type: Assigned(RSA)"},
      {"ML-DSA key", with([](auto& r) { r.key.key_type = mp::MurvaneKeyType::AKP; }),
       "unsupported passkey key type: Assigned(AKP)"},
      {"text key type", with([](auto& r) { r.key.key_type = std::string("my \"kty\""); }),
       "unsupported passkey key type: Text(\"my \\\"kty\\\"\")"},
      {"OKP without seed", with([](auto& r) {
         r.key.key_type = mp::MurvaneKeyType::OKP;
         r.key.params.pop_back();
       }),
       "OKP key is missing its private seed"},
      {"OKP seed of 31 bytes", with([&](auto& r) {
         r.key.key_type = mp::MurvaneKeyType::OKP;
         r.key.params = {param(-4, base::SecretBytes(31, 1))};
       }),
       "Ed25519 private seed must be 32 bytes"},
      {"EC2 without scalar", with([&](auto& r) { r.key.params = {param(-4, mp::MurvaneValue(std::string("d")))}; }),
       "EC2 key is missing its private scalar"},
      {"EC2 zero scalar", with([&](auto& r) { r.key.params = {param(-4, base::SecretBytes(32, 0))}; }),
       "invalid EC2 private scalar: crypto error"},
      {"EC2 scalar of 33 bytes", with([&](auto& r) { r.key.params = {param(-4, base::SecretBytes(33, 1))}; }),
       "invalid EC2 private scalar: crypto error"},
      {"EC2 scalar equal to the order", with([&](auto& r) {
         r.key.params = {param(-4, base::secret_bytes(*encoding::hex_decode(
                                       "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551")))};
       }),
       "invalid EC2 private scalar: crypto error"},
  };
  for (const Case& c : kCases) {
    std::vector<CxfWarning> warnings;
    const auto credentials =
        exported_credentials({testing::passkey_record(c.content), testing::passkey_record(ec.content)}, &warnings);
    // The other passkey of the login is still written.
    EXPECT_EQ(credentials.size(), 2u) << c.name;
    EXPECT_EQ(credentials[0]["type"], "passkey") << c.name;
    EXPECT_EQ(warnings, (std::vector<CxfWarning>{{"P", "Could not export passkey: " + c.reason, W::malformedInput}}))
        << c.name;
  }

  // Without passkeys allowed, no passkey is read and none warns.
  std::vector<CxfWarning> warnings;
  const auto credentials =
      exported_credentials({testing::passkey_record(base::SecretBytes{})}, &warnings, std::vector<K>{K::basicAuth});
  EXPECT_EQ(credentials[0]["type"], "basic-auth");
  EXPECT_TRUE(warnings.empty());
}

TEST(ExportPasskey, PrfSecretsBothWritten) {
  const base::SecretBytes with_uv(32, 0xAA), without_uv(32, 0xBB);
  const auto exported = [&](std::optional<base::SecretBytes> second) {
    const auto key = testing::stored_key(-8, mp::MurvaneKeltoStoredHmacSecret{with_uv, std::move(second)});
    return exported_credentials({testing::passkey_record(key.content)})[0]["fido2Extensions"]["hmacCredentials"];
  };
  const auto both = exported(without_uv);
  EXPECT_EQ(both.dump(), R"({"algorithm":"hmac-sha256","credWithUV":")" + encoding::base64url_encode(with_uv) +
                             R"(","credWithoutUV":")" + encoding::base64url_encode(without_uv) + "\"}");
  // Only the secret with verification: a new random one of 32 bytes without.
  const auto lone = exported(std::nullopt);
  EXPECT_EQ(lone["credWithUV"], encoding::base64url_encode(with_uv));
  const Bytes fresh = testing::base64url(lone["credWithoutUV"].get<std::string>());
  EXPECT_EQ(fresh.size(), 32u);
  EXPECT_NE(fresh, Bytes(with_uv.begin(), with_uv.end()));
}

TEST(ExportSshKey, FixturesBecomePkcs8KeysOfTheSamePublicKey) {
  if (!ssh::testing::have_ssh_keygen()) GTEST_SKIP() << "ssh-keygen is not installed";
  for (const std::string kind : {"ed25519", "rsa", "ecdsa256", "ecdsa384", "ecdsa521"}) {
    const std::string public_line = ssh::testing::fixture_public_line(kind);
    models::SshKeyItem key{ssh::testing::fixture(kind + "-none.key"), public_line, {}};
    std::vector<CxfWarning> warnings;
    const auto items =
        testing::exported_items(testing::input({testing::entry(testing::item("K", key))}), std::nullopt, &warnings);
    EXPECT_TRUE(warnings.empty()) << kind;
    const auto& c = items[0]["credentials"][0];
    ASSERT_EQ(c["type"], "ssh-key") << kind;
    const std::size_t first_space = public_line.find(' '), second_space = public_line.find(' ', first_space + 1);
    EXPECT_EQ(c["keyType"], public_line.substr(0, first_space)) << kind;
    EXPECT_EQ(c["keyComment"], public_line.substr(second_space + 1)) << kind;
    const Bytes der = testing::base64url(c["privateKey"].get<std::string>());
    const std::string algorithm_and_blob = public_line.substr(0, second_space);
    if (kind == "ed25519") {
      // ssh-keygen 9.2 reads no Ed25519 PKCS#8: OpenSSL's public key must be the fixture's.
      const Pkey pkey = load_pkcs8(der);
      ASSERT_TRUE(pkey);
      Bytes raw(32);
      std::size_t size = raw.size();
      ASSERT_EQ(EVP_PKEY_get_raw_public_key(pkey.get(), raw.data(), &size), 1);
      const auto blob = encoding::base64_decode(public_line.substr(first_space + 1, second_space - first_space - 1));
      ASSERT_TRUE(blob);
      EXPECT_EQ(Bytes(blob->end() - 32, blob->end()), raw);
    } else {
      const auto line = ssh::testing::ssh_keygen_public(testing::pem("PRIVATE KEY", der));
      ASSERT_TRUE(line) << kind;
      EXPECT_EQ(line->substr(0, line->find(' ', line->find(' ') + 1)), algorithm_and_blob) << kind;
    }
    // The public key travels as a custom field beside the key.
    EXPECT_EQ(items[0]["credentials"][1]["fields"][0]["label"], "public_key") << kind;
  }
}

TEST(ExportSshKey, KeysThatCannotBeWritten) {
  struct Case {
    const char* name;
    std::string private_key;
    std::string warning;
  };
  const Case kCases[] = {
      {"empty", "", "Could not export SSH key: unrecognized or unsupported key algorithm"},
      {"not a key", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n",
       "Could not export SSH key: unrecognized or unsupported key algorithm"},
      {"encrypted", ssh::testing::fixture("ed25519-aes256-ctr.key"),
       "Could not export SSH key: the key is passphrase-protected"},
      {"DSA", ssh::testing::fixture("dsa-none.key"),
       "Could not export SSH key: unsupported key algorithm for PKCS#8 encoding"},
      {"security key", ssh::testing::fixture("sk-ecdsa.key"),
       "Could not export SSH key: unsupported key algorithm for PKCS#8 encoding"},
  };
  for (const Case& c : kCases) {
    std::vector<CxfWarning> warnings;
    models::SshKeyItem key{c.private_key, "ssh-ed25519 AAAA", {{"S", {}}}};
    const auto items =
        testing::exported_items(testing::input({testing::entry(testing::item("K", key))}), std::nullopt, &warnings);
    EXPECT_EQ(warnings, (std::vector<CxfWarning>{{"K", c.warning, W::unsupportedCredential}})) << c.name;
    EXPECT_EQ(
        items[0]["credentials"].dump(),
        R"([{"type":"custom-fields","fields":[{"fieldType":"string","value":"ssh-ed25519 AAAA","label":"public_key"}]},)"
        R"({"type":"custom-fields","label":"S","fields":[]}])")
        << c.name;
  }
}

TEST(ExportKeys, InvalidScalarsAndSeeds) {
  EXPECT_FALSE(keys::ed25519_pkcs8(base::SecretBytes(31, 1)));
  EXPECT_FALSE(keys::p256_scalar_valid(base::SecretBytes(31, 1)));
  EXPECT_TRUE(keys::p256_scalar_valid(base::SecretBytes(32, 1)));
  EXPECT_EQ(keys::p256_pkcs8(base::SecretBytes(32, 0)).error(), "crypto error");
}

}  // namespace
}  // namespace cxf::exporting
