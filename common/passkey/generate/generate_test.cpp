/*
 * Drives generate from end to end, and check_storable on its own. The helpers build default
 * options and an origin, run the coroutine to its end and read the stored bytes back, so tests can
 * compare the returned fields with the stored record. Further cases cover algorithm choice, exact
 * refusal texts, PRF output, a supplied client data hash and an Android origin.
 */
#include "common/passkey/generate/generate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/crypto/digest.h"
#include "common/passkey/authenticator/authenticator_data.h"
#include "common/passkey/authenticator/stored_record.h"
#include "common/passkey/murvanepasskey/cose_conversion.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "testing/run_awaitable.h"

namespace passkey {
namespace {

using testsupport::run_awaitable;

Origin web(const char* text = "https://login.example.com/signup") { return WebOrigin{*url::Url::parse(text)}; }

// A valid request that offers only ES256 (-7) by default; tests change single members to reach
// their case.
CreationOptions options(std::vector<std::int64_t> algs = {-7}) {
  CreationOptions o;
  o.rp = {"example.com", "Example"};
  o.user = {{7, 7, 7}, "ann", "Ann Lee"};
  o.challenge = {1, 2, 3};
  for (auto a : algs) o.pub_key_cred_params.push_back({"public-key", a});
  return o;
}

std::expected<GeneratedPasskey, PasskeyError> create(CreationOptions o, Origin origin = web(),
                                                     std::optional<Bytes> hash = std::nullopt) {
  // The null fetcher is enough while the RP ID fits the origin's own host; one refusal below
  // relies on its absence.
  auto work = generate(std::move(origin), std::move(o), "login.example.com", std::move(hash), nullptr);
  return run_awaitable(std::move(work));
}

murvanepasskey::MurvanePassKey stored(const GeneratedPasskey& g) { return *murvanepasskey::deserialize_stored_passkey(g.passkey); }

TEST(Generate, ResultAndStoredRecord) {
  auto g = create(options());
  ASSERT_TRUE(g) << g.error().text;
  EXPECT_EQ(g->credential_id.size(), 16u);
  // 16 bytes are 128 bits, which unpadded base64 spells in 22 characters.
  EXPECT_EQ(g->key_id.size(), 22u);
  EXPECT_EQ(g->key_id, g->credential.id);
  EXPECT_EQ(g->domain, "login.example.com");
  EXPECT_EQ(g->rp_id, "example.com");
  EXPECT_EQ(g->rp_name, "Example");
  EXPECT_EQ(g->user_name, "ann");
  EXPECT_EQ(g->user_display_name, "Ann Lee");
  EXPECT_EQ(g->user_id, (Bytes{7, 7, 7}));
  EXPECT_EQ(g->user_handle, g->user_id);
  EXPECT_FALSE(g->prf);
  const auto hash = crypto::sha256(g->credential.client_data_json);
  EXPECT_EQ(g->client_data_hash, Bytes(hash.begin(), hash.end()));
  // The challenge bytes 1, 2, 3 appear as AQID. Member order and spacing matter, because the hash
  // is taken over this exact text.
  EXPECT_EQ(g->credential.client_data_json,
            R"({"type":"webauthn.create","challenge":"AQID","origin":"https://login.example.com/signup","crossOrigin":false})");
  EXPECT_EQ(g->credential.transports, (std::vector<std::string>{"internal", "hybrid"}));
  EXPECT_EQ(g->credential.authenticator_attachment, "platform");
  EXPECT_EQ(g->attestation_object, none_attestation_object(g->credential.authenticator_data));

  const auto record = stored(*g);
  EXPECT_EQ(record.credential_id, g->credential_id);
  EXPECT_EQ(record.rp_id, "example.com");
  EXPECT_EQ(record.user_handle, g->user_id);
  EXPECT_EQ(record.user_name, "ann");
  EXPECT_EQ(record.user_display_name, "Ann Lee");
  EXPECT_FALSE(record.counter);
  EXPECT_FALSE(record.extensions.hmac_secret);
  const cose::CoseKey key = murvanepasskey::key_to_cose(record.key);
  EXPECT_EQ(key.key_type, cose::KeyTypeLabel(cose::KeyType::EC2));
  EXPECT_TRUE(key.key_id.empty() && key.key_operations.empty() && key.base_iv.empty());
  ASSERT_EQ(key.params.size(), 4u);
  // Labels must run -1, -2, -3, -4 in this order: i = 3 gives -1 - 3 = -4.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(key.params[i].first, cose::Label(std::int64_t(-1 - static_cast<int>(i))));
}

TEST(Generate, AlgorithmsAndRefusals) {
  struct Case {
    std::vector<std::int64_t> algs;
    std::expected<std::int64_t, std::string> outcome;
  };
  // The first usable number in the caller's order wins: -257 is passed over for -7, while -50 is
  // taken ahead of -7. With -257 alone nothing is left and creation fails.
  const Case kCases[] = {
      {{-257, -7}, -7},
      {{-50, -7}, -50},
      {{-8}, -8},
      {{-19}, -19},
      {{}, -7},  // no parameters: ES256 then RS256
      {{-257}, std::unexpected("failed to generate passkey: AuthenticatorError(38)")},
  };
  for (const Case& c : kCases) {
    auto g = create(options(c.algs));
    if (!c.outcome) {
      ASSERT_FALSE(g);
      // Compares kind and text together, so the same message under another kind would fail.
      EXPECT_EQ(g.error(), PasskeyError::generation_error(c.outcome.error()));
      continue;
    }
    ASSERT_TRUE(g) << g.error().text;
    EXPECT_EQ(g->credential.public_key_algorithm, *c.outcome);
    const cose::CoseKey key = murvanepasskey::key_to_cose(stored(*g).key);
    EXPECT_EQ(key.algorithm, cose::algorithm_from_number(*c.outcome));
  }

  struct Refusal {
    const char* name;
    CreationOptions options;
    Origin origin;
    const char* text;
  };
  CreationOptions by_credential = options();
  by_credential.extensions = ExtensionInputs{std::nullopt, PrfInputs{std::nullopt, {{}}}, std::nullopt};
  CreationOptions short_salt = options();
  // 31 bytes is one short of the 32-byte salt; the third slot takes values that are already
  // hashed, so their length is checked.
  short_salt.extensions = ExtensionInputs{std::nullopt, std::nullopt, PrfInputs{PrfValues{Bytes(31), {}}, std::nullopt}};
  // example.org doesn't cover the RP ID example.com, so the second row needs a related-origins
  // lookup and fails for lack of a fetcher.
  const Refusal kRefusals[] = {
      {"http origin", options(), web("http://login.example.com"), "failed to generate passkey: UnprotectedOrigin"},
      {"related origins without a fetcher", options(), web("https://example.org"), "failed to generate passkey: FetcherError"},
      {"evalByCredential", by_credential, web(), "failed to generate passkey: NotSupportedError"},
      {"short hashed salt", short_salt, web(),
       "failed to generate passkey: ValidationError { context: \"PRF eval.first does not have the expected raw "
       "HMAC-secret salt length\" }"},
  };
  for (const Refusal& r : kRefusals) {
    auto g = create(r.options, r.origin);
    ASSERT_FALSE(g) << r.name;
    EXPECT_EQ(g.error(), PasskeyError::generation_error(r.text)) << r.name;
  }
}

TEST(Generate, SelectionExclusionAndCredProps) {
  CreationOptions o = options();
  o.authenticator_selection = AuthenticatorSelection{std::nullopt, "discouraged", false, "discouraged"};
  o.exclude_credentials = {{"public-key", Bytes(16, 0xAA), std::nullopt}};
  o.extensions = ExtensionInputs{true, std::nullopt, std::nullopt};
  o.attestation = "direct";
  auto g = create(o);
  ASSERT_TRUE(g) << g.error().text;
  ASSERT_TRUE(g->credential.extensions.cred_props);
  EXPECT_EQ(g->credential.extensions.cred_props->rk, true);
  const auto record = stored(*g);
  EXPECT_TRUE(record.user_handle && record.user_name && record.user_display_name);
  const Bytes& ad = g->credential.authenticator_data;
  // Byte 32 follows the 32-byte RP ID hash. 0x5D is 0x40 + 0x10 + 0x08 + 0x04 + 0x01: attested
  // data, backed up, backup eligible, user verified, user present.
  EXPECT_EQ(ad[32], 0x5D);
  // Bytes 33 to 36 are the signature counter, zero here; the 16-byte AAGUID follows.
  EXPECT_EQ(Bytes(ad.begin() + 33, ad.begin() + 37), Bytes(4, 0));
  EXPECT_EQ(Bytes(ad.begin() + 37, ad.begin() + 53), Bytes(kAaguid.begin(), kAaguid.end()));

  auto second = create(o);
  EXPECT_NE(second->credential_id, g->credential_id);
}

TEST(Generate, Prf) {
  CreationOptions support_only = options();
  // An input without values only asks whether PRF is supported: the secret is still made and
  // stored, but no results come back.
  support_only.extensions = ExtensionInputs{std::nullopt, std::nullopt, PrfInputs{}};
  auto g = create(support_only);
  ASSERT_TRUE(g && g->prf);
  EXPECT_EQ(*g->prf, (CreatePasskeyPrfOutput{true, std::nullopt, std::nullopt}));
  ASSERT_TRUE(stored(*g).extensions.hmac_secret);
  EXPECT_EQ(stored(*g).extensions.hmac_secret->cred_with_uv.size(), 32u);
  EXPECT_FALSE(stored(*g).extensions.hmac_secret->cred_without_uv);

  CreationOptions with_values = options();
  // One-byte inputs are accepted in this slot because they are turned into salts first, unlike the
  // hashed slot tested above.
  with_values.extensions = ExtensionInputs{std::nullopt, PrfInputs{PrfValues{{1}, Bytes{2}}, std::nullopt}, std::nullopt};
  g = create(with_values);
  ASSERT_TRUE(g && g->prf);
  EXPECT_TRUE(g->prf->supported);
  ASSERT_TRUE(g->prf->first && g->prf->second);
  EXPECT_EQ(g->prf->first->size(), 32u);
  // The results are HMAC-SHA-256 of the salts under the stored secret.
  const auto record = stored(*g);
  const auto& secret = record.extensions.hmac_secret->cred_with_uv;
  // Recomputes the first output from the stored secret, which shows that the record is enough to
  // reproduce it.
  EXPECT_EQ(*g->prf->first, hmac_secret_outputs(secret, SaltPair{prf_salt(Bytes{1}), std::nullopt}).first);
}

TEST(Generate, SuppliedClientDataHashAndMissingRpId) {
  CreationOptions o = options();
  // With no RP ID in the options, the record must take it from the origin's host.
  o.rp.id.reset();
  o.challenge.clear();
  const Bytes system_hash(32, 0x42);
  auto g = create(o, web("https://example.com"), system_hash);
  ASSERT_TRUE(g) << g.error().text;
  EXPECT_FALSE(g->rp_id) << "the options' identifier, not the effective one";
  EXPECT_EQ(stored(*g).rp_id, "example.com");
  // The result carries the hash of the built JSON, so the caller's own hash must not appear in it.
  EXPECT_NE(g->client_data_hash, system_hash);
  EXPECT_EQ(g->credential.client_data_json,
            R"({"type":"webauthn.create","challenge":"","origin":"https://example.com","crossOrigin":false})");
}

TEST(Generate, AndroidAppOriginInClientData) {
  auto app = check_asset_links(AndroidAppOrigin{"com.example.app", Bytes(32, 0xFF), "example.com"});
  ASSERT_TRUE(app);
  auto g = create(options(), *app);
  ASSERT_TRUE(g) << g.error().text;
  // 32 bytes of 0xFF are 256 one bits: 42 groups of six give 42 underscores, and the last four
  // bits padded with two zeros make 60, which base64url writes as 8.
  EXPECT_NE(g->credential.client_data_json.find("\"origin\":\"android:apk-key-hash:" + std::string(42, '_') + "8\""),
            std::string::npos)
      << g->credential.client_data_json;
}

TEST(CheckStorable, NamesTheKeyThatDoesNotSurvive) {
  auto key = generate_key_pair(-7);
  Passkey p;
  p.key = cose_key_from_key_pair(*key);
  p.credential_id = Bytes(16, 1);
  EXPECT_TRUE(check_storable(p.key, stored_record_from_passkey(p)));

  // A registered algorithm the stored format cannot name is written as Reserved.
  p.key.algorithm = cose::Algorithm(-65534);
  auto r = check_storable(p.key, stored_record_from_passkey(p));
  ASSERT_FALSE(r);
  // -65534 lies above the private-use limit of -65536, so it counts as registered; the table has
  // no name for it and the digits are printed.
  EXPECT_EQ(r.error(),
            PasskeyError::generation_error("generated passkey with kty Assigned(EC2) and alg Some(Assigned(-65534)) cannot be stored"));

  // NaN never equals itself, so such a parameter cannot be reproduced.
  p.key = cose_key_from_key_pair(*generate_key_pair(-8));
  p.key.params.emplace_back(std::int64_t{-70}, cose::CborValue(std::nan("")));
  r = check_storable(p.key, stored_record_from_passkey(p));
  ASSERT_FALSE(r);
  // The message names only type and algorithm, even though a parameter is what failed to compare
  // equal.
  EXPECT_EQ(r.error().text, "generated passkey with kty Assigned(OKP) and alg Some(Assigned(EdDSA)) cannot be stored");

  EXPECT_EQ(algorithm_debug(std::nullopt), "None");
  EXPECT_EQ(algorithm_debug(cose::AlgorithmLabel(cose::PrivateUseAlgorithm{-70000})), "Some(PrivateUse(-70000))");
  EXPECT_EQ(algorithm_debug(cose::AlgorithmLabel(std::string("x"))), "Some(Text(\"x\"))");
  EXPECT_EQ(key_type_debug(cose::KeyTypeLabel(std::string("k"))), "Text(\"k\")");
}

}  // namespace
}  // namespace passkey
