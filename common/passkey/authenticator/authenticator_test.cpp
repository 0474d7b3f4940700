/*
 * Runs the authenticator through whole creations and assertions and checks both its answers and
 * what its slot holds afterwards. Creation tests start with an empty slot. Assertion tests take
 * one fresh passkey from a fixture, alter a copy, and hand that copy to a new Authenticator, so
 * cases do not affect each other. Failures are compared by exact status, since the client turns
 * that status into its own error.
 */
#include "common/passkey/authenticator/authenticator.h"

#include <gtest/gtest.h>

#include "common/crypto/digest.h"
#include "common/passkey/authenticator/authenticator_data.h"
#include "testing/signatures.h"

namespace passkey {
namespace {

using testsupport::spki_verifies;

// A request that should succeed when `algs` names a supported algorithm. User presence keeps its
// default of true, and an empty `algs` leaves the parameter list empty.
MakeCredentialRequest creation(std::vector<std::int64_t> algs) {
  MakeCredentialRequest r;
  r.client_data_hash = Bytes(32, 0xCD);
  r.rp = {"example.com", "Example"};
  r.user = {{1, 2, 3}, "ann", "Ann"};
  for (auto a : algs) r.parameters.push_back({"public-key", a});
  r.resident_key = true;
  r.user_verification = true;
  return r;
}

TEST(Authenticator, AlgorithmChoiceAndStatuses) {
  struct Case {
    std::vector<std::int64_t> algs;
    std::optional<std::int64_t> chosen;  // nothing: status 38
  };
  // The first supported entry in the request's own order wins: -257 is passed over for -7, while
  // -50 ahead of -7 is taken. A list with nothing supported fails, and so does an empty one,
  // because the authenticator supplies no defaults.
  const Case kCases[] = {
      {{-257, -7}, -7}, {{-50, -7}, -50}, {{-8}, -8}, {{-19}, -19}, {{-9}, -9}, {{-257}, std::nullopt}, {{}, std::nullopt},
  };
  for (const Case& c : kCases) {
    Authenticator a;
    auto r = a.make_credential(creation(c.algs));
    if (!c.chosen) {
      EXPECT_EQ(r, std::unexpected(kStatusUnsupportedAlgorithm));
      // A refused creation must leave the slot empty.
      EXPECT_FALSE(a.store().slot());
      continue;
    }
    ASSERT_TRUE(r) << *c.chosen;
    EXPECT_EQ(r->algorithm, *c.chosen);
    ASSERT_TRUE(a.store().slot());
    EXPECT_EQ(a.store().slot()->key.algorithm, cose::algorithm_from_number(*c.chosen));
  }
  // The algorithm is supported here, so the status can come only from the missing user presence.
  auto no_presence = creation({-7});
  no_presence.user_presence = false;
  Authenticator a;
  EXPECT_EQ(a.make_credential(no_presence), std::unexpected(kStatusInvalidOption));
}

TEST(Authenticator, CreationStoresTheNewPasskeyAndAttestsIt) {
  Authenticator a;
  auto request = creation({-7});
  request.resident_key = false;  // the store keeps every credential discoverable anyway
  // The excluded identifier is not in the empty store, so it must not block the creation.
  request.exclude_credentials = {{"public-key", Bytes(16, 1), std::nullopt}};
  auto r = a.make_credential(request);
  ASSERT_TRUE(r);
  // Refers into the slot of `a`, so `a` must not be given another passkey while `p` is in use.
  const Passkey& p = *a.store().slot();
  EXPECT_EQ(p.credential_id.size(), kCredentialIdSize);
  EXPECT_EQ(p.credential_id, r->credential_id);
  EXPECT_EQ(p.rp_id, "example.com");
  EXPECT_EQ(p.user_handle, (Bytes{1, 2, 3}));
  EXPECT_EQ(p.user_name, "ann");
  EXPECT_EQ(p.user_display_name, "Ann");
  EXPECT_FALSE(p.counter);
  EXPECT_FALSE(p.prf_secret);

  // Offsets used below: hash 0 to 31, flags 32, counter 33 to 36, AAGUID 37 to 52, identifier
  // length 53 and 54, identifier 55 to 70, and the COSE key from 71 to the end.
  const Bytes& ad = r->authenticator_data;
  const auto rp_hash = crypto::sha256(std::string_view("example.com"));
  ASSERT_GT(ad.size(), 55u);
  EXPECT_TRUE(std::equal(rp_hash.begin(), rp_hash.end(), ad.begin()));
  EXPECT_EQ(ad[32], 0x5D);
  EXPECT_EQ(Bytes(ad.begin() + 33, ad.begin() + 37), Bytes(4, 0));
  EXPECT_EQ(Bytes(ad.begin() + 37, ad.begin() + 53), Bytes(kAaguid.begin(), kAaguid.end()));
  EXPECT_EQ(Bytes(ad.begin() + 53, ad.begin() + 55), (Bytes{0, 16}));
  EXPECT_EQ(Bytes(ad.begin() + 55, ad.begin() + 71), p.credential_id);
  // Rebuilds the pair from the stored key, so the comparison shows that the attested public key
  // belongs to the private key that was kept.
  auto key = key_pair_from_cose_key(p.key);
  ASSERT_TRUE(key);
  EXPECT_EQ(Bytes(ad.begin() + 71, ad.end()), cose_public_key(*key));
  EXPECT_EQ(r->attestation_object, none_attestation_object(ad));

  // The same request on a second authenticator must give a new identifier and a new key, so
  // neither may be derived from the request.
  Authenticator b;
  auto again = b.make_credential(request);
  EXPECT_NE(again->credential_id, r->credential_id);
  EXPECT_NE(b.store().slot()->key, p.key);
}

TEST(Authenticator, PrfSecretAndCreationEvaluation) {
  Authenticator a;
  auto request = creation({-8});
  SaltPair salts{};
  salts.first.fill(1);
  // Setting the optional second salt is what makes a second output appear in the results.
  salts.second = PrfSalt{};
  request.prf = RegistrationPrfInput{std::nullopt, MakeCredentialPrf{salts}};
  auto r = a.make_credential(request);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->prf_enabled);
  ASSERT_TRUE(r->prf_results && r->prf_results->second);
  EXPECT_EQ(r->prf_results->first.size(), 32u);
  EXPECT_EQ(r->authenticator_data[32], 0x5D) << "PRF outputs travel unsigned";
  const Passkey stored = *a.store().slot();
  ASSERT_TRUE(stored.prf_secret);
  EXPECT_EQ(stored.prf_secret->cred_with_uv.size(), 32u);
  // Creation makes just the secret for verified users; the one for unverified users stays unset.
  EXPECT_FALSE(stored.prf_secret->cred_without_uv);

  // The assertion yields the same output for the same salts.
  Authenticator later(stored);
  GetAssertionRequest get{"example.com", Bytes(32, 2), {}, true, true, AuthenticatorPrfInput{salts, {}}};
  auto assertion = later.get_assertion(get);
  ASSERT_TRUE(assertion);
  EXPECT_EQ(assertion->prf_results, r->prf_results);

  Authenticator without_salts;
  // PRF requested without salts still creates the secret, so it is reported as enabled but has no
  // results.
  request.prf = RegistrationPrfInput{std::nullopt, MakeCredentialPrf{}};
  auto no_salts = without_salts.make_credential(request);
  ASSERT_TRUE(no_salts);
  EXPECT_TRUE(no_salts->prf_enabled);
  EXPECT_FALSE(no_salts->prf_results);
}

// Gives each test a newly created ES256 passkey and the public key that verifies its signatures.
// SetUp copies the passkey out because the authenticator that made it is gone when SetUp returns.
class AssertionTest : public testing::Test {
 protected:
  void SetUp() override {
    Authenticator a;
    auto r = a.make_credential(creation({-7}));
    ASSERT_TRUE(r);
    spki_ = r->public_key_info;
    passkey_ = *a.store().slot();
  }
  // An empty allow list, verification and presence requested, and no PRF input. The hash of 32
  // bytes 0xEE is relied on by the signature test.
  GetAssertionRequest request(std::string rp_id = "example.com") {
    return GetAssertionRequest{std::move(rp_id), Bytes(32, 0xEE), {}, true, true, std::nullopt};
  }
  Passkey passkey_;
  Bytes spki_;
};

TEST_F(AssertionTest, SignsAuthenticatorDataAndClientDataHash) {
  Authenticator a(passkey_);
  auto r = a.get_assertion(request());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->authenticator_data.size(), 37u);
  EXPECT_EQ(r->authenticator_data[32], 0x1D);
  Bytes signed_data = r->authenticator_data;
  // The signature covers the authenticator data followed directly by the client data hash, so the
  // request's 32 bytes 0xEE are appended here.
  signed_data.insert(signed_data.end(), 32, 0xEE);
  EXPECT_TRUE(spki_verifies(spki_, signed_data, r->signature, true));
  EXPECT_EQ(r->credential_id, passkey_.credential_id);
  EXPECT_EQ(r->user_handle, passkey_.user_handle);
}

TEST_F(AssertionTest, Counter) {
  struct Case {
    std::optional<std::uint32_t> stored;
    std::uint32_t reported;
  };
  // A passkey without a counter reports 0, a stored 7 reports 8, and the largest 32-bit value
  // reports 0.
  const Case kCases[] = {{std::nullopt, 0}, {7, 8}, {4294967295u, 0}};
  for (const Case& c : kCases) {
    Passkey p = passkey_;
    p.counter = c.stored;
    Authenticator a(p);
    // The reported value is computed from the stored one and the slot stays as it was, so a second
    // call must not advance it.
    for (int call = 0; call < 2; ++call) {
      auto r = a.get_assertion(request());
      ASSERT_TRUE(r);
      const Bytes& ad = r->authenticator_data;
      // The bytes are widened to 32 unsigned bits first; a plain byte would promote to int, and
      // shifting 0xFF left by 24 does not fit there.
      const std::uint32_t counter = (std::uint32_t{ad[33]} << 24) | (std::uint32_t{ad[34]} << 16) |
                                    (std::uint32_t{ad[35]} << 8) | ad[36];
      EXPECT_EQ(counter, c.reported) << "repeated calls report the same value";
    }
    EXPECT_EQ(a.store().slot()->counter, c.stored) << "nothing is written back";
  }
}

TEST_F(AssertionTest, CredentialChoice) {
  struct Case {
    const char* name;
    std::string stored_rp;
    std::string request_rp;
    std::vector<CredentialDescriptor> allow;
    bool found;
  };
  // The matching identifier comes second, so the search has to go past the first entry.
  const std::vector<CredentialDescriptor> listed = {{"public-key", Bytes(16, 9), std::nullopt},
                                                    {"public-key", passkey_.credential_id, std::nullopt}};
  const std::vector<CredentialDescriptor> other = {{"public-key", Bytes(16, 9), std::nullopt}};
  const Case kCases[] = {
      {"no allow list", "example.com", "example.com", {}, true},
      {"listed among others", "example.com", "example.com", listed, true},
      {"another credential", "example.com", "example.com", other, false},
      {"another relying party", "example.com", "example.org", {}, false},
      {"relying party in other letter case", "Example.COM", "example.com", {}, true},
      {"record without a relying party", "", "example.org", {}, true},
  };
  for (const Case& c : kCases) {
    Passkey p = passkey_;
    p.rp_id = c.stored_rp;
    Authenticator a(p);
    auto req = request(c.request_rp);
    req.allow_credentials = c.allow;
    auto r = a.get_assertion(req);
    if (c.found) {
      EXPECT_TRUE(r) << c.name;
    } else {
      EXPECT_EQ(r, std::unexpected(kStatusNoCredentials)) << c.name;
    }
  }
  // An empty slot gives the same status as a passkey that does not match.
  Authenticator empty;
  EXPECT_EQ(empty.get_assertion(request()), std::unexpected(kStatusNoCredentials));
}

TEST_F(AssertionTest, KeysThatCannotSign) {
  struct Case {
    const char* name;
    cose::CoseKey key;
    std::uint8_t status;
  };
  // The edits below rely on the parameter order of a stored P-256 key: index 0 the curve, 1 x, 2
  // y, and last the private part. An algorithm that is missing or not supported gives one status;
  // a supported algorithm whose key material does not fit gives kStatusOther.
  cose::CoseKey rs256 = passkey_.key;
  rs256.algorithm = cose::Algorithm::RS256;
  cose::CoseKey no_alg = passkey_.key;
  no_alg.algorithm.reset();
  // The name as text is not mapped to its number -7, so it counts as unsupported.
  cose::CoseKey text_alg = passkey_.key;
  text_alg.algorithm = std::string("ES256");
  cose::CoseKey short_d = passkey_.key;
  // Cuts the private part from 32 bytes to 31.
  std::get<base::SecretBytes>(short_d.params.back().second).pop_back();
  cose::CoseKey wrong_type = passkey_.key;
  wrong_type.key_type = cose::KeyType::OKP;
  cose::CoseKey no_y = passkey_.key;
  no_y.params.erase(no_y.params.begin() + 2);
  cose::CoseKey wrong_curve = passkey_.key;
  wrong_curve.params[0].second = cose::CborValue(cose::Int128{2});
  const Case kCases[] = {
      {"RS256", rs256, kStatusUnsupportedAlgorithm},
      {"no algorithm", no_alg, kStatusUnsupportedAlgorithm},
      {"text algorithm", text_alg, kStatusUnsupportedAlgorithm},
      {"31-byte private key", short_d, kStatusOther},
      {"key type of another algorithm", wrong_type, kStatusOther},
      {"no y", no_y, kStatusOther},
      {"P-384 curve", wrong_curve, kStatusOther},
  };
  for (const Case& c : kCases) {
    Passkey p = passkey_;
    p.key = c.key;
    Authenticator a(p);
    EXPECT_EQ(a.get_assertion(request()), std::unexpected(c.status)) << c.name;
  }
}

// Converts a generated pair to its stored form and back for each supported algorithm. A part lost
// on the way, the private one included, would leave a saved passkey unable to sign.
TEST(CoseKeyFromKeyPair, RoundTripsEveryAlgorithm) {
  for (std::int64_t alg : kAuthenticatorAlgorithms) {
    auto key = generate_key_pair(alg);
    ASSERT_TRUE(key);
    const cose::CoseKey cose = cose_key_from_key_pair(*key);
    EXPECT_TRUE(cose.key_id.empty() && cose.key_operations.empty() && cose.base_iv.empty());
    auto back = key_pair_from_cose_key(cose);
    ASSERT_TRUE(back) << alg;
    EXPECT_EQ(back->alg, alg);
    EXPECT_EQ(back->x, key->x);
    EXPECT_EQ(back->y, key->y);
    EXPECT_EQ(back->d, key->d);
  }
}

}  // namespace
}  // namespace passkey
