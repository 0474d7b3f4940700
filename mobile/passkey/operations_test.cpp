/*
 * Exercises passkey creation and assertion, partly through the free functions and partly through
 * PasskeyManager. The round-trip tests feed the passkey stored by a creation into an assertion,
 * which ties the two sides together: a matching salt must give the same PRF result. Other tests
 * pin the JSON text, the reading of creation requests and the line printed for a failure. As
 * failing operations print to standard output, tests that provoke a failure capture it.
 */
#include "mobile/passkey/operations.h"

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>
#include <openssl/x509.h>

#include "common/crypto/digest.h"
#include "common/encoding/base64.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "common/passkey/request/listed_sites.h"
#include "mobile/passkey/passkey_manager.h"
#include "mobile/passkey_fetcher/fake_fetcher.h"

namespace mobile {
namespace {

using passkey::Bytes;

std::shared_ptr<PasskeyManager> manager() { return *PasskeyManager::create(); }

// Expects a result that failed with a PasskeyError; std::get throws if the error is an internal
// one. The reference points into `r`, so it is good only as long as `r` lives.
template <class T>
const PasskeyError& failure(const PasskeyResult<T>& r) {
  return std::get<PasskeyError>(r.error());
}

// The second value fills rp_id, which creation uses as the relying party's name, hence "Example"
// and not a domain. The default algorithm -7 is ES256.
CreatePasskeyIosRequest ios_request(std::vector<std::int64_t> algs = {-7}) {
  return CreatePasskeyIosRequest{"example.com", "Example", "ann@example.com", {1, 2, 3}, Bytes(32, 0x44), std::move(algs),
                                 std::nullopt};
}

std::vector<std::int64_t> algs(const passkey::CreationOptions& o) {
  std::vector<std::int64_t> out;
  for (const auto& p : o.pub_key_cred_params) out.push_back(p.alg);
  return out;
}

// Takes ordered_json because that keeps the order of the text; plain nlohmann::json sorts its
// members and would hide a wrong order.
std::vector<std::string> member_names(const nlohmann::ordered_json& object) {
  std::vector<std::string> out;
  for (const auto& [k, v] : object.items()) out.push_back(k);
  return out;
}

TEST(IosCreationOptions, FromTheRequest) {
  struct Case {
    std::vector<std::int64_t> supported;
    std::vector<std::int64_t> kept;
  };
  // The second case leaves nothing, which is no error at this stage. The third shows that 0 counts
  // as registered and that -65535 is kept while its neighbour -65536 is dropped.
  const Case kCases[] = {{{-7, 1234, -8}, {-7, -8}}, {{1234}, {}}, {{0, -257, -65535, -65536}, {0, -257, -65535}}};
  for (const Case& c : kCases) EXPECT_EQ(algs(ios_creation_options(ios_request(c.supported))), c.kept);

  auto request = ios_request();
  passkey::CreationOptions o = ios_creation_options(request);
  EXPECT_EQ(o.rp, (passkey::RelyingPartyEntity{"example.com", "Example"}));
  EXPECT_EQ(o.user, (passkey::UserEntity{{1, 2, 3}, "ann@example.com", "ann@example.com"}));
  EXPECT_TRUE(o.challenge.empty());
  EXPECT_FALSE(o.extensions) << "no PRF, no extension input";
  EXPECT_FALSE(o.timeout || o.authenticator_selection || !o.exclude_credentials.empty());

  // Asking for PRF without salts must still yield an extension input, with `eval` left empty, and
  // not look like a request without PRF.
  request.prf = CreatePasskeyPrfInput{};
  o = ios_creation_options(request);
  ASSERT_TRUE(o.extensions && o.extensions->prf_already_hashed);
  EXPECT_FALSE(o.extensions->prf);
  EXPECT_FALSE(o.extensions->prf_already_hashed->eval);

  request.prf = CreatePasskeyPrfInput{CreatePasskeyPrfValues{Bytes(32, 1), Bytes(32, 2)}};
  o = ios_creation_options(request);
  EXPECT_EQ(o.extensions->prf_already_hashed->eval, (passkey::PrfValues{Bytes(32, 1), Bytes(32, 2)}));
}

TEST(CreationDomain, HostOrFallback) {
  EXPECT_EQ(creation_domain(*url::Url::parse("https://login.example.com/x"), "Example"), "login.example.com");
  // IPv4 and bracketed IPv6 hosts are addresses, not domain names, so both take the fallback.
  EXPECT_EQ(creation_domain(*url::Url::parse("https://192.168.1.2/"), "Example"), "Example");
  EXPECT_EQ(creation_domain(*url::Url::parse("https://[::1]/"), "Example"), "Example");
}

TEST(GenerateIosPasskey, BareHostAndItsAssertion) {
  auto m = manager();
  auto request = ios_request({1234});  // nothing registered: the default pair gives ES256
  request.prf = CreatePasskeyPrfInput{CreatePasskeyPrfValues{Bytes(32, 9), std::nullopt}};
  auto created = m->generate_ios_passkey(request);
  ASSERT_TRUE(created) << base::message_of(created.error());
  // The bare service identifier ends up as both domain and rp_id, while the request's own rp_id,
  // "Example", comes back as rp_name.
  EXPECT_EQ(created->domain, "example.com");
  EXPECT_EQ(created->rp_id, "example.com");
  EXPECT_EQ(created->rp_name, "Example");
  EXPECT_EQ(created->user_name, "ann@example.com");
  EXPECT_EQ(created->user_display_name, "ann@example.com");
  EXPECT_EQ(created->user_id, (Bytes{1, 2, 3}));
  EXPECT_EQ(created->user_handle, created->user_id);
  EXPECT_EQ(created->key_id, encoding::base64url_encode(created->credential_id));
  // The expected text has an empty challenge and an https origin made from the bare host. The
  // returned hash must be the SHA-256 of this text, not the 0x44 bytes that the request carried.
  const std::string client_data =
      R"({"type":"webauthn.create","challenge":"","origin":"https://example.com","crossOrigin":false})";
  const auto built_hash = crypto::sha256(client_data);
  EXPECT_EQ(created->client_data_hash, Bytes(built_hash.begin(), built_hash.end()));
  EXPECT_NE(created->client_data_hash, request.client_data_hash);
  ASSERT_TRUE(created->prf && created->prf->first);
  EXPECT_TRUE(created->prf->supported);
  // Only one salt was given, so there must be no second result.
  EXPECT_FALSE(created->prf->second);

  const auto record = *passkey::murvanepasskey::deserialize_stored_passkey(created->passkey);
  EXPECT_EQ(record.rp_id, "example.com") << "the service identifier is stored as the relying party";

  // The assertion with the same salt yields the creation's result.
  const Bytes system_hash(32, 0x31);
  // The first salt, 32 bytes of 9, is the one used at creation, so its result must match. The
  // second, 32 bytes of 8, is new and must give something else.
  auto asserted = m->resolve_challenge_for_ios(AuthenticateWithPasskeyIosRequest{
      "example.com", created->passkey, system_hash, AuthenticatePasskeyPrfIosValues{Bytes(32, 9), Bytes(32, 8)}});
  ASSERT_TRUE(asserted) << base::message_of(asserted.error());
  EXPECT_EQ(asserted->relying_party, "example.com");
  EXPECT_EQ(asserted->credential_id, created->credential_id);
  EXPECT_EQ(asserted->user_handle, (Bytes{1, 2, 3}));
  // Unlike creation, the assertion hands back the caller's hash unchanged.
  EXPECT_EQ(asserted->client_data_hash, system_hash);
  ASSERT_TRUE(asserted->prf && asserted->prf->second);
  EXPECT_EQ(asserted->prf->first, *created->prf->first);
  EXPECT_NE(*asserted->prf->second, asserted->prf->first) << "another salt, another result";

  // A stored passkey answers only for its own relying party.
  testing::internal::CaptureStdout();
  auto elsewhere = m->resolve_challenge_for_ios(
      AuthenticateWithPasskeyIosRequest{"other.example.org", created->passkey, system_hash, std::nullopt});
  // Fetching the text also ends the capture. gtest allows one stdout capture at a time, so every
  // CaptureStdout needs its counterpart before the next one.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error in resolve_challenge_for_ios: ResolveChallengeError(\"Error authenticating: CredentialNotFound\")\n");
  EXPECT_EQ(failure(elsewhere), PasskeyError::resolve_challenge_error("Error authenticating: CredentialNotFound"));
}

TEST(GeneratePasskey, RegistrationResponseJsonAndItsAssertion) {
  auto m = manager();
  const std::string request =
      R"({"rp":{"id":"example.com","name":"Example"},"user":{"id":"AQID","name":"ann","displayName":"Ann"},)"
      R"("challenge":"AAEC","pubKeyCredParams":[{"type":"public-key","alg":-8}],)"
      R"("extensions":{"credProps":true,"prf":{"eval":{"first":"AA"}}}})";
  auto created = m->generate_passkey("https://login.example.com/", request);
  ASSERT_TRUE(created) << base::message_of(created.error());
  // The page is on login.example.com while the request names the parent example.com; the reported
  // domain is the page's host, not the request's rp id.
  EXPECT_EQ(created->domain, "login.example.com");
  const auto json = nlohmann::ordered_json::parse(created->response);
  EXPECT_EQ(member_names(json), (std::vector<std::string>{"id", "rawId", "type", "response", "authenticatorAttachment",
                                                          "clientExtensionResults"}));
  EXPECT_EQ(member_names(json["response"]),
            (std::vector<std::string>{"clientDataJSON", "authenticatorData", "publicKey", "publicKeyAlgorithm",
                                      "attestationObject", "transports"}));
  // key_id is the base64url text of the credential id, so it must equal both `id`, written as it
  // stands, and `rawId`, encoded by the JSON writer.
  EXPECT_EQ(json["id"], created->key_id);
  EXPECT_EQ(json["rawId"], created->key_id);
  EXPECT_EQ(json["type"], "public-key");
  EXPECT_EQ(json["response"]["publicKeyAlgorithm"], -8);
  EXPECT_EQ(json["response"]["transports"], nlohmann::ordered_json::array({"internal", "hybrid"}));
  EXPECT_EQ(json["authenticatorAttachment"], "platform");
  EXPECT_EQ(member_names(json["clientExtensionResults"]), (std::vector<std::string>{"credProps", "prf"}));
  EXPECT_EQ(json["clientExtensionResults"]["credProps"]["rk"], true);
  EXPECT_EQ(json["clientExtensionResults"]["prf"]["enabled"], true);
  // A 32-byte result takes 43 base64url characters without padding: 30 bytes give 40 and the last
  // two give 3.
  EXPECT_EQ(json["clientExtensionResults"]["prf"]["results"]["first"].get<std::string>().size(), 43u);
  EXPECT_EQ(created->response.find(' '), std::string::npos) << "compact";
  const auto spki = *encoding::base64url_decode(json["response"]["publicKey"].get<std::string>());
  const unsigned char* p = spki.data();
  // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets the separate `p`.
  // The returned key belongs to the caller and is freed below.
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EVP_PKEY_get_id(key), EVP_PKEY_ED25519);
  EVP_PKEY_free(key);

  // Uses the same salt "AA" as the creation, so the PRF result must be the same although this is a
  // separate operation with its own request.
  auto asserted = m->resolve_challenge_for_android(AuthenticateWithPasskeyAndroidRequest{
      "https://login.example.com", R"({"challenge":"AAEC","rpId":"example.com","extensions":{"prf":{"eval":{"first":"AA"}}}})",
      created->passkey, std::nullopt});
  ASSERT_TRUE(asserted) << base::message_of(asserted.error());
  // Members are only looked up by name here, so their order does not matter and plain json will
  // do.
  const auto assertion = nlohmann::json::parse(*asserted);
  EXPECT_EQ(assertion["clientExtensionResults"]["prf"]["results"]["first"],
            json["clientExtensionResults"]["prf"]["results"]["first"]);
}

TEST(GeneratePasskeyForAndroidApp, SiteAndDomainAreTheAppsRpId) {
  auto m = manager();
  const std::string idp(passkey::kListedSites.identity_provider);
  // A byte-object challenge reads only through the identity provider's fix-up, which the app's rp
  // id selects; the request itself names no site.
  const std::string request = R"({"rp":{"name":"IdP"},"user":{"id":"AQID","name":"ann","displayName":"Ann"},)"
                              R"("challenge":{"0":1,"1":2},"pubKeyCredParams":[]})";
  auto created = m->generate_passkey_for_android_app(AndroidAppOrigin{"com.example.app", Bytes(32, 0xFB), idp}, request);
  ASSERT_TRUE(created) << base::message_of(created.error());
  EXPECT_EQ(created->domain, idp);
  // The request has no rp.id, and the app's rp id is not filled in for it; it shows only as the
  // domain.
  EXPECT_FALSE(created->rp_id);
  const auto json = nlohmann::json::parse(created->response);
  const auto client_data = *encoding::base64url_decode(json["response"]["clientDataJSON"].get<std::string>());
  // The challenge object {"0":1,"1":2} stands for the bytes 01 02, which are "AQI" in base64url.
  // The origin carries the app's 32 fingerprint bytes, encoded the same way, in place of a web
  // address.
  EXPECT_EQ(std::string(client_data.begin(), client_data.end()),
            R"({"type":"webauthn.create","challenge":"AQI","origin":"android:apk-key-hash:)" +
                encoding::base64url_encode(Bytes(32, 0xFB)) + R"(","crossOrigin":false})");

  // This request carries no rpId, so the app's rp id has to be enough to find the passkey. The
  // challenge is in its ordinary text form.
  auto asserted = m->resolve_challenge_for_android_app(AuthenticateWithPasskeyAndroidAppRequest{
      AndroidAppOrigin{"com.example.app", Bytes(32, 0xFB), idp}, R"({"challenge":"AQI"})", created->passkey});
  EXPECT_TRUE(asserted) << base::message_of(asserted.error());
}

TEST(ParseCreateRequest, NamesWithoutRuntimeOrFetcher) {
  auto m = manager();
  auto data = m->parse_create_request(
      R"({"rp":{"name":"Example"},"user":{"id":"AQID","name":"ann","displayName":null},"challenge":"","pubKeyCredParams":[]})");
  ASSERT_TRUE(data);
  // The missing rp.id stays empty, whereas the null displayName comes back as the text "null".
  EXPECT_EQ(*data, (CreatePasskeyData{std::nullopt, "Example", "ann", "null"}));

  // Called from inside a fetch, on the thread that drives an operation: it runs all the same.
  auto host = std::make_shared<FakeFetcher>(FakeFetcher::Mode::AnswerNow);
  // Stays empty unless the hook below runs, so the final check also proves that a fetch took
  // place.
  std::optional<PasskeyResult<CreatePasskeyData>> inside;
  host->set_on_fetch([&] {
    inside = m->parse_create_request(
        R"({"rp":{"id":"example.com","name":"E"},"user":{"id":"","name":"n","displayName":"d"},"challenge":"","pubKeyCredParams":[]})");
  });
  ASSERT_TRUE(m->register_webauthn_fetcher(host));
  // The page on example.org lies outside the rp id example.com, so the creation has to ask the
  // fetcher, which runs the hook. The creation's own result and anything it prints are ignored.
  testing::internal::CaptureStdout();
  (void)m->generate_passkey("https://example.org", R"({"rp":{"id":"example.com","name":"E"},"user":{"id":"","name":"n",)"
                                                    R"("displayName":"d"},"challenge":"","pubKeyCredParams":[]})");
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(inside && *inside);
  EXPECT_EQ((*inside)->rp_id, "example.com");
}

TEST(PasskeyManagerOperations, EachFailureWritesOneLineUnderItsName) {
  auto m = manager();
  struct Case {
    const char* name;
    std::function<std::optional<PasskeyError>()> call;
  };
  // The calls return different result types; this reduces each to an optional error, empty on
  // success, so that one table can hold them all.
  const auto error_of = [](const auto& r) -> std::optional<PasskeyError> {
    if (r) return std::nullopt;
    return std::get<PasskeyError>(r.error());
  };
  // The names are those printed, which are not always the method's: generate_ios_passkey reports
  // as generate_passkey_for_ios, and parse_create_request as parse_create_passkey_data.
  const Case kCases[] = {
      {"generate_passkey_for_ios", [&] { return error_of(m->generate_ios_passkey(CreatePasskeyIosRequest{"https://", "", "", {}, {}, {}, {}})); }},
      {"generate_passkey", [&] { return error_of(m->generate_passkey("https://example.com", "{")); }},
      {"generate_passkey_for_android_app",
       [&] { return error_of(m->generate_passkey_for_android_app(AndroidAppOrigin{"", {}, "example.com"}, "{}")); }},
      {"parse_create_passkey_data", [&] { return error_of(m->parse_create_request("[]")); }},
      {"resolve_challenge_for_android",
       [&] { return error_of(m->resolve_challenge_for_android({"https://example.com", "[", {}, std::nullopt})); }},
      {"resolve_challenge_for_android_app",
       [&] { return error_of(m->resolve_challenge_for_android_app({{"p", Bytes(3), "example.com"}, "{}", {}})); }},
      {"resolve_challenge_for_ios",
       [&] { return error_of(m->resolve_challenge_for_ios({"example.com", Bytes{1}, {}, std::nullopt})); }},
  };
  for (const Case& c : kCases) {
    testing::internal::CaptureStdout();
    const auto error = c.call();
    // Taken before the ASSERT below, whose early return would otherwise leave the capture open for
    // later tests.
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(error) << c.name;
    // Compares the whole output, so a second line or any other print also fails the case.
    EXPECT_EQ(out, "Error in " + std::string(c.name) + ": " + passkey_error_message(*error) + "\n");
  }
}

// Starts with no public key, transports, attachment or extension results, so each of those members
// must be missing while clientExtensionResults stays as {}.
TEST(WriteRegistrationResponseJson, OptionalMembersLeftOut) {
  passkey::CreatedCredential c;
  c.id = "AQI";
  c.raw_id = {1, 2};
  c.client_data_json = "{}";
  c.authenticator_data = {0xFF};
  c.public_key_algorithm = -7;
  c.attestation_object = {0xA0};
  // The bytes 01 02 give "AQI", the text {} gives "e30", 0xFF gives "_w" and 0xA0 gives "oA". The
  // "_" shows the URL alphabet, and no value carries padding.
  EXPECT_EQ(*write_registration_response_json(c),
            R"({"id":"AQI","rawId":"AQI","type":"public-key","response":{"clientDataJSON":"e30","authenticatorData":"_w",)"
            R"("publicKeyAlgorithm":-7,"attestationObject":"oA"},"clientExtensionResults":{}})");
  // Present but empty is not the same as absent: credProps must appear as {}, and `enabled` must
  // be written although it is false.
  c.extensions.cred_props = passkey::CredPropsOutput{};
  c.extensions.prf = passkey::PrfExtensionOutput{false, std::nullopt};
  EXPECT_TRUE(write_registration_response_json(c)->ends_with(R"("clientExtensionResults":{"credProps":{},"prf":{"enabled":false}}})"));
}

}  // namespace
}  // namespace mobile
