/*
 * Runs real passkeys through the assertion run and the three flows that end in it, then checks the
 * results from outside. A passkey is made with generate, its stored record is optionally edited
 * and written back, and the bytes go to resolve or to a flow. Signatures are verified over
 * authenticator data followed by the client-data hash, so a wrong key, hash or byte order shows up
 * as a failed verification. The fetcher is null throughout, so no case here may depend on related
 * origins being fetched.
 */
#include "common/passkey/resolve/resolve.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/crypto/digest.h"
#include "common/encoding/base64.h"
#include "common/encoding/hex.h"
#include "common/passkey/generate/generate.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "testing/run_awaitable.h"
#include "testing/signatures.h"

namespace passkey {
namespace {

using testsupport::run_awaitable;
using testsupport::spki_verifies;

// Joins the two halves of the signed message; authenticator data has to be a and the client-data
// hash b, since the signature covers them in that order.
Bytes concat(const Bytes& a, std::span<const std::uint8_t> b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// A passkey made the system's way, for the relying party example.com.
struct Made {
  // The serialized record as resolve takes it.
  Bytes stored;
  Bytes credential_id;
  // In the form spki_verifies reads. The ML-DSA test takes its raw key from the record instead.
  Bytes public_key;
  std::int64_t alg = 0;
};

// Runs the creation to its end and keeps what later checks need. Passing extensions with an empty
// prf member gives the record the secret that PRF evaluation needs; by default there is none.
Made make_passkey(std::int64_t alg = -7, std::optional<ExtensionInputs> extensions = std::nullopt) {
  CreationOptions o;
  o.rp = {"example.com", "Example"};
  // The handle 9, 8, 7 comes back as user_handle in the assertion tests.
  o.user = {{9, 8, 7}, "ann", "Ann"};
  // Only one algorithm is offered, so the made key can only be of the kind the test asked for.
  o.pub_key_cred_params = {{"public-key", alg}};
  o.extensions = std::move(extensions);
  auto work = generate(WebOrigin{*url::Url::parse("https://example.com")}, std::move(o), "example.com", std::nullopt, nullptr);
  auto g = run_awaitable(std::move(work));
  EXPECT_TRUE(g) << g.error().text;
  return Made{Bytes(g->passkey.begin(), g->passkey.end()), g->credential_id, *g->credential.public_key, alg};
}

// The stored bytes of `made` after `edit` changed the record.
template <class F>
Bytes restored(const Made& made, F&& edit) {
  // Goes through the real reader and writer, so an edited record must still be one that
  // serializes; both results are dereferenced unchecked.
  auto record = *murvanepasskey::deserialize_stored_passkey(made.stored);
  edit(record);
  auto bytes = *murvanepasskey::serialize_stored_passkey(record);
  return Bytes(bytes.begin(), bytes.end());
}

// Runs resolve to completion for a web origin. The stored bytes are copied into the call, so a
// test can assert repeatedly over the same record. The origin text must parse, as the result is
// dereferenced directly.
std::expected<AssertionResult, PasskeyError> assert_with(RequestOptions options, const Bytes& stored,
                                                         const char* origin = "https://example.com",
                                                         std::optional<Bytes> hash = std::nullopt) {
  auto work = resolve(std::move(options), WebOrigin{*url::Url::parse(origin)}, stored, std::move(hash), nullptr);
  return run_awaitable(std::move(work));
}

RequestOptions request(std::string rp_id = "example.com") {
  RequestOptions o;
  // As base64url these two bytes are "qrs": the bits 101010 101011 1011 are padded to the values
  // 42, 43 and 44. The client data checks look for that text.
  o.challenge = {0xAA, 0xBB};
  o.rp_id = std::move(rp_id);
  return o;
}

// Reads the big-endian signature counter that follows the 32-byte relying-party hash and the flags
// byte, so the data needs at least 37 bytes. Bytes 0, 0, 0, 8 give 8. The casts keep a high first
// byte from being shifted into the sign bit of an int.
std::uint32_t counter_of(const Bytes& authenticator_data) {
  return (std::uint32_t{authenticator_data[33]} << 24) | (std::uint32_t{authenticator_data[34]} << 16) |
         (std::uint32_t{authenticator_data[35]} << 8) | authenticator_data[36];
}

TEST(ParseRequestOptions, Cases) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<Bytes> challenge;  // nothing: refused
    std::string message_start = "";
  };
  // Ends inside the opened quote, so the reader's own reason can be appended and matched as one
  // prefix.
  const std::string nested_prefix = "Error parsing request: SerializationError(\"Error parsing request: ";
  // Byte objects are ordered by their numeric keys, so {"1":2,"0":1} reads as 1, 2. The value -1
  // wraps to 0xFF, while 256 is refused. The broken text has 13 characters, so its error is placed
  // at column 14, just past the end.
  const Case kCases[] = {
      {"strict", R"({"challenge":"AQI"})", Bytes{1, 2}},
      {"members out of order", R"({"challenge":{"1":2,"0":1}})", Bytes{1, 2}},
      {"negative byte", R"({"challenge":{"0":-1}})", Bytes{0xFF}},
      {"empty object", R"({"challenge":{},"rpId":"example.com"})", Bytes{}},
      {"byte 256", R"({"challenge":{"0":256}})", std::nullopt, "Error parsing request: \"challenge\": expected"},
      {"letter key", R"({"challenge":{"a":1}})", std::nullopt, "Error parsing request: \"challenge\": expected"},
      {"not JSON", "{\"challenge\":", std::nullopt, nested_prefix + "parse error at line 1, column 14"},
      {"no challenge", R"({"rpId":"example.com"})", std::nullopt, "Error parsing request: missing member \"challenge\""},
      {"not an object", "[1]", std::nullopt, "Error parsing request: \"(root)\": expected an object"},
  };
  for (const Case& c : kCases) {
    auto o = parse_request_options(c.text);
    if (c.challenge) {
      // Must stop the test on failure, because the next line dereferences the result.
      ASSERT_TRUE(o) << c.name << ": " << o.error().text;
      EXPECT_EQ(o->challenge, *c.challenge) << c.name;
      continue;
    }
    ASSERT_FALSE(o) << c.name;
    EXPECT_EQ(o.error().kind, PasskeyError::Kind::SerializationError);
    EXPECT_TRUE(o.error().text.starts_with(c.message_start)) << c.name << ": " << o.error().text;
    // Text that is not JSON is the one row whose reason is itself a quoted error. The other
    // refusals must not contain the inner form, which would mean the prefix was applied twice.
    if (c.message_start != nested_prefix + "parse error at line 1, column 14") {
      EXPECT_EQ(o.error().text.find("SerializationError("), std::string::npos) << c.name << ": single prefix";
    } else {
      // The closing quote and bracket show that the inner error was wrapped whole.
      EXPECT_TRUE(o.error().text.ends_with("\")")) << "[" << o.error().text << "]";
    }
  }
}

// The first loop verifies signatures cryptographically; the second checks only the length for the
// ML-DSA sets. ExpandedMlDsaPrivateKeyIsRead verifies an ML-DSA signature for -49.
TEST(Resolve, SignsWithTheStoredKeyForEveryAlgorithm) {
  for (std::int64_t alg : {-7, -9, -8, -19}) {
    const Made made = make_passkey(alg);
    auto r = assert_with(request(), made.stored);
    ASSERT_TRUE(r) << alg << ": " << r.error().text;
    // 32 bytes of hash, 1 of flags and 4 of counter make 37, so nothing follows the counter.
    ASSERT_EQ(r->authenticator_data.size(), 37u);
    // The flags are user present 0x01, user verified 0x04, backup eligible 0x08 and backed up
    // 0x10, which add up to 0x1D.
    EXPECT_EQ(r->authenticator_data[32], 0x1D);
    const auto rp_hash = crypto::sha256(std::string_view("example.com"));
    EXPECT_TRUE(std::equal(rp_hash.begin(), rp_hash.end(), r->authenticator_data.begin()));
    EXPECT_EQ(counter_of(r->authenticator_data), 0u);
    EXPECT_EQ(r->client_data_json,
              R"({"type":"webauthn.get","challenge":"qrs","origin":"https://example.com","crossOrigin":false})");
    // With no hash supplied, the signature covers the SHA-256 of exactly the returned JSON text,
    // so a changed byte there would break verification.
    const auto hash = crypto::sha256(r->client_data_json);
    // Tells the verifier which key kind to expect: true for -7 and -9, false for -8 and -19.
    const bool p256 = alg == -7 || alg == -9;
    EXPECT_TRUE(spki_verifies(made.public_key, concat(r->authenticator_data, hash), r->signature, p256))
        << alg;
    EXPECT_EQ(r->raw_id, made.credential_id);
    EXPECT_EQ(r->id, encoding::base64url_encode(made.credential_id));
    EXPECT_EQ(r->user_handle, (Bytes{9, 8, 7}));
  }
  for (std::int64_t alg : {-48, -49, -50}) {
    auto r = assert_with(request(), make_passkey(alg).stored);
    ASSERT_TRUE(r) << alg;
    EXPECT_EQ(r->signature.size(), mldsa::signature_size(alg == -48   ? mldsa::ParameterSet::MlDsa44
                                                         : alg == -49 ? mldsa::ParameterSet::MlDsa65
                                                                      : mldsa::ParameterSet::MlDsa87));
  }
}

TEST(Resolve, SuppliedClientDataHash) {
  const Made made = make_passkey();
  // Not the hash of the JSON that resolve builds, so a signature that verifies over it proves the
  // supplied value was signed.
  const Bytes supplied(32, 0x5C);
  auto r = assert_with(request(), made.stored, "https://example.com", supplied);
  ASSERT_TRUE(r);
  EXPECT_TRUE(spki_verifies(made.public_key, concat(r->authenticator_data, supplied), r->signature, true));
  EXPECT_NE(r->client_data_json, "") << "the built JSON is still returned";

  // A hash that is present but empty counts as not supplied: the signature verifies over the hash
  // of the built JSON.
  auto empty = assert_with(request(), made.stored, "https://example.com", Bytes{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(spki_verifies(
      made.public_key, concat(empty->authenticator_data, crypto::sha256(empty->client_data_json)), empty->signature, true));
}

// A stored passkey is used only if the allow list is empty or names it, and its relying party
// equals the requested one.
TEST(Resolve, CredentialChoiceAndRelyingPartyScope) {
  const Made made = make_passkey();
  struct Case {
    const char* name;
    std::vector<CredentialDescriptor> allow;
    Bytes stored;
    const char* origin;
    std::string rp_id;
    const char* error;  // nullptr: signed
  };
  // An empty relying party in the record restricts nothing, so this copy signs for example.org
  // although the passkey was made for example.com.
  const Bytes no_rid = restored(made, [](auto& r) { r.rp_id.clear(); });
  // Relying parties are compared whole: login.example.com does not match a record for example.com,
  // though it is a subdomain. Each mismatch gives the same CredentialNotFound, whether the list or
  // the relying party ruled the record out.
  const Case kCases[] = {
      {"empty allow list", {}, made.stored, "https://example.com", "example.com", nullptr},
      {"listed", {{"public-key", made.credential_id, std::nullopt}}, made.stored, "https://example.com", "example.com", nullptr},
      {"another credential", {{"public-key", Bytes(16, 3), std::nullopt}}, made.stored, "https://example.com", "example.com",
       "Error authenticating: CredentialNotFound"},
      {"another relying party", {}, made.stored, "https://example.org", "example.org", "Error authenticating: CredentialNotFound"},
      {"subdomain asking for its own identifier", {}, made.stored, "https://login.example.com", "login.example.com",
       "Error authenticating: CredentialNotFound"},
      {"record without relying party", {}, no_rid, "https://example.org", "example.org", nullptr},
  };
  for (const Case& c : kCases) {
    RequestOptions o = request(c.rp_id);
    o.allow_credentials = c.allow;
    auto r = assert_with(o, c.stored, c.origin);
    if (c.error == nullptr) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().text;
      // The hash comes from the requested identifier, which is the only source when the record has
      // none.
      const auto rp_hash = crypto::sha256(c.rp_id);
      EXPECT_TRUE(std::equal(rp_hash.begin(), rp_hash.end(), r->authenticator_data.begin())) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), PasskeyError::resolve_challenge_error(c.error)) << c.name;
    }
  }
}

TEST(Resolve, CounterIsReportedNotWrittenBack) {
  const Made made = make_passkey();
  struct Case {
    std::optional<std::uint32_t> stored;
    std::uint32_t reported;
  };
  // A record without a counter reports 0, a stored 7 reports 8, and the largest 32-bit value wraps
  // round to 0.
  const Case kCases[] = {{std::nullopt, 0}, {7, 8}, {4294967295u, 0}};
  for (const Case& c : kCases) {
    const Bytes stored = restored(made, [&](auto& r) { r.counter = c.stored; });
    // The second run over the same bytes must report the same number, since the increase lives
    // only in the answer.
    for (int call = 0; call < 2; ++call) {
      auto r = assert_with(request(), stored);
      ASSERT_TRUE(r);
      EXPECT_EQ(counter_of(r->authenticator_data), c.reported);
    }
  }
}

// Separates an algorithm that cannot be used, status 38, from key material that cannot be used,
// status 127, and both from a record that cannot be read at all.
TEST(Resolve, StoredKeysThatCannotSign) {
  const Made made = make_passkey();
  struct Case {
    const char* name;
    Bytes stored;
    PasskeyError error;
  };
  // Changes only the algorithm label and leaves the key parameters as they were, so the refusal
  // comes from the label.
  const auto set_alg = [](murvanepasskey::MurvaneRegisteredLabelWithPrivateAlgorithm alg) {
    return [alg](murvanepasskey::MurvanePassKey& r) { r.key.algorithm = alg; };
  };
  const Case kCases[] = {
      {"RS256 key", restored(made, set_alg(murvanepasskey::MurvaneAlgorithm::RS256)),
       PasskeyError::resolve_challenge_error("Error authenticating: AuthenticatorError(38)")},
      {"private-use algorithm", restored(made, set_alg(std::int64_t{-70000})),
       PasskeyError::resolve_challenge_error("Error authenticating: AuthenticatorError(38)")},
      {"private key cut short", restored(made, [](auto& r) {
         // The private value is the last parameter of the record. One byte less leaves it present
         // but of the wrong length, which ends in the same status as having none.
         std::get<base::SecretBytes>(r.key.params.back().second).pop_back();
       }),
       PasskeyError::resolve_challenge_error("Error authenticating: AuthenticatorError(127)")},
      {"no private key", restored(made, [](auto& r) { r.key.params.pop_back(); }),
       PasskeyError::resolve_challenge_error("Error authenticating: AuthenticatorError(127)")},
  };
  for (const Case& c : kCases) {
    auto r = assert_with(request(), c.stored);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  // Two bytes that do not form a record fail before the client runs, so the error keeps its own
  // kind and lacks the "Error authenticating" prefix.
  auto unreadable = assert_with(request(), Bytes{0x01, 0x02});
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind, PasskeyError::Kind::SerializationError);
  EXPECT_TRUE(unreadable.error().text.starts_with("Error deserializing SerializedPassKey: ")) << unreadable.error().text;
}

// The private key parameter may hold either the seed or the expanded key; both must sign for the
// same public key.
TEST(Resolve, ExpandedMlDsaPrivateKeyIsRead) {
  const Made made = make_passkey(-49);
  const Bytes expanded = restored(made, [](murvanepasskey::MurvanePassKey& r) {
    auto& d = std::get<base::SecretBytes>(r.key.params.back().second);  // -2: the seed
    // The fixed-size view requires d to hold at least kSeedSize bytes.
    const auto seed = std::span<const std::uint8_t, mldsa::kSeedSize>(d.data(), mldsa::kSeedSize);
    // The seed view points into d, so the expansion has to finish before d is overwritten; the
    // assignment computes its right side first.
    d = mldsa::PrivateKey::from_seed(mldsa::ParameterSet::MlDsa65, seed).expanded();
  });
  auto r = assert_with(request(), expanded);
  ASSERT_TRUE(r) << r.error().text;
  // Reads the untouched record, so the signature made with the expanded key is checked against the
  // public key stored beside the original seed.
  auto record = *murvanepasskey::deserialize_stored_passkey(made.stored);
  const auto& pub = std::get<base::SecretBytes>(record.key.params.front().second);  // -1: the public key
  auto key = *mldsa::PublicKey::from_bytes(mldsa::ParameterSet::MlDsa65, pub);
  EXPECT_TRUE(key.verify(concat(r->authenticator_data, crypto::sha256(r->client_data_json)), r->signature));
}

// Covers which salts are chosen, that results repeat, and what happens without an allow list or
// without a secret.
TEST(Resolve, PrfEvaluation) {
  ExtensionInputs with_secret;
  // Empty inputs are enough at creation to have a secret stored; no evaluation is asked for yet.
  with_secret.prf = PrfInputs{};
  const Made made = make_passkey(-7, with_secret);
  const std::string id = encoding::base64url_encode(made.credential_id);
  const auto prf_request = [&](std::optional<PrfValues> eval, std::vector<std::pair<std::string, PrfValues>> by_credential,
                               bool allow) {
    RequestOptions o = request();
    // Lists the made credential and a second, unrelated one, so that a per-credential entry can
    // name either.
    if (allow) o.allow_credentials = {{"public-key", made.credential_id, std::nullopt}, {"public-key", Bytes(16, 1), std::nullopt}};
    ExtensionInputs e;
    e.prf = PrfInputs{std::move(eval), std::nullopt};
    // The member stays unset rather than becoming an empty list when there are no entries.
    if (!by_credential.empty()) e.prf->eval_by_credential = std::move(by_credential);
    o.extensions = e;
    return o;
  };
  const PrfValues eval{{1}, std::nullopt};
  // Unlike eval, this one has a second value, so a second result shows that it was the one used.
  const PrfValues own{{2}, Bytes{3}};
  auto eval_only = assert_with(prf_request(eval, {}, false), made.stored);
  auto named = assert_with(prf_request(eval, {{id, own}}, true), made.stored);
  // The entry names the other allowed credential, not the stored one, so it must be passed over.
  auto other = assert_with(prf_request(eval, {{encoding::base64url_encode(Bytes(16, 1)), own}}, true), made.stored);
  ASSERT_TRUE(eval_only && named && other);
  ASSERT_TRUE(eval_only->extensions.prf && named->extensions.prf && other->extensions.prf);
  EXPECT_NE(named->extensions.prf->results, eval_only->extensions.prf->results) << "the entry for the credential wins";
  EXPECT_TRUE(named->extensions.prf->results->second);
  EXPECT_EQ(other->extensions.prf->results, eval_only->extensions.prf->results) << "others fall back to eval";
  // The same secret and salt must give the same output on every run, or data encrypted with it
  // could not be recovered.
  auto again = assert_with(prf_request(eval, {}, false), made.stored);
  EXPECT_EQ(again->extensions.prf->results, eval_only->extensions.prf->results);

  // Per-credential entries with an empty allow list are refused outright, even though eval is
  // present to fall back on.
  auto no_allow = assert_with(prf_request(eval, {{id, own}}, false), made.stored);
  EXPECT_EQ(no_allow.error(), PasskeyError::resolve_challenge_error("Error authenticating: NotSupportedError"));

  // A record without a secret yields no PRF results and no error.
  auto without = assert_with(prf_request(eval, {}, false), make_passkey().stored);
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->extensions.prf);
}

TEST(ResolveIosFlow, BareHostServiceIdentifier) {
  const Made made = make_passkey();
  const Bytes system_hash(32, 0x77);
  // The service identifier has no scheme, yet serves as web origin and relying party alike.
  AuthenticateWithPasskeyIosRequest req{"example.com", made.stored, system_hash, std::nullopt};
  auto work = resolve_ios_flow(req, nullptr);
  auto r = run_awaitable(std::move(work));
  ASSERT_TRUE(r) << r.error().text;
  EXPECT_EQ(r->relying_party, "example.com");
  // The system's hash is handed back unchanged, and the signature below verifies over that same
  // value.
  EXPECT_EQ(r->client_data_hash, system_hash);
  EXPECT_EQ(r->credential_id, made.credential_id);
  EXPECT_EQ(r->user_handle, (Bytes{9, 8, 7}));
  EXPECT_FALSE(r->prf);
  EXPECT_TRUE(spki_verifies(made.public_key, concat(r->authenticator_data, system_hash), r->signature, true));

  // A record without a user handle still signs; the answer carries empty bytes in its place.
  const Bytes no_handle = restored(made, [](auto& rec) { rec.user_handle.reset(); });
  auto without = run_awaitable(resolve_ios_flow({"example.com", no_handle, system_hash, std::nullopt}, nullptr));
  ASSERT_TRUE(without);
  EXPECT_TRUE(without->user_handle.empty());

  // A scheme with no host fails as an origin, so the error is InvalidUri and not an authentication
  // failure.
  auto bad = run_awaitable(resolve_ios_flow({"https://", made.stored, system_hash, std::nullopt}, nullptr));
  EXPECT_EQ(bad.error(), PasskeyError::invalid_uri("Error parsing uri: Invalid URL"));
}

TEST(ResolveIosFlow, PrfSaltsAlreadyHashed) {
  ExtensionInputs with_secret;
  with_secret.prf = PrfInputs{};
  const Made made = make_passkey(-8, with_secret);
  // Already hashed salts must be exactly 32 bytes. Using one value for both makes the two outputs
  // equal, as each depends only on the secret and its salt.
  const Bytes salt(32, 0x11);
  auto r = run_awaitable(resolve_ios_flow({"example.com", made.stored, Bytes(32, 1), AuthenticatePasskeyPrfIosValues{salt, salt}}, nullptr));
  ASSERT_TRUE(r && r->prf) << (r ? "" : r.error().text);
  EXPECT_EQ(r->prf->first.size(), 32u);
  EXPECT_EQ(r->prf->second, r->prf->first);

  // A 16-byte salt is refused rather than padded or hashed, and the error names the value at
  // fault.
  auto short_salt =
      run_awaitable(resolve_ios_flow({"example.com", made.stored, Bytes(32, 1), AuthenticatePasskeyPrfIosValues{Bytes(16), {}}}, nullptr));
  EXPECT_EQ(short_salt.error().text,
            "Error authenticating: ValidationError { context: \"PRF eval.first does not have the expected raw HMAC-secret "
            "salt length\" }");
}

TEST(ResolveAndroidFlows, ResponseJsonAndOrigins) {
  const Made made = make_passkey();
  AuthenticateWithPasskeyAndroidRequest web{"https://example.com//", R"({"challenge":"qrs","rpId":"example.com"})",
                                            made.stored, std::nullopt};
  auto json = run_awaitable(resolve_android_flow(web, nullptr));
  ASSERT_TRUE(json) << json.error().text;
  // The ordered type keeps members as they were written; the plain one would sort them and hide a
  // changed order.
  const auto parsed = nlohmann::ordered_json::parse(*json);
  std::vector<std::string> keys;
  for (const auto& [k, v] : parsed.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "rawId", "type", "response", "authenticatorAttachment",
                                            "clientExtensionResults"}));
  std::vector<std::string> response_keys;
  for (const auto& [k, v] : parsed["response"].items()) response_keys.push_back(k);
  EXPECT_EQ(response_keys, (std::vector<std::string>{"clientDataJSON", "authenticatorData", "signature", "userHandle"}));
  const auto client_data = encoding::base64url_decode(parsed["response"]["clientDataJSON"].get<std::string>());
  EXPECT_EQ(std::string(client_data->begin(), client_data->end()),
            R"({"type":"webauthn.get","challenge":"qrs","origin":"https://example.com","crossOrigin":false})");
  // Written as an empty object even when no extension gave a result.
  EXPECT_EQ(parsed["clientExtensionResults"], nlohmann::ordered_json::object());

  auto bad_json = run_awaitable(resolve_android_flow({"nope://", "{", made.stored, std::nullopt}, nullptr));
  EXPECT_TRUE(bad_json.error().text.starts_with("Error parsing request: SerializationError(")) << "request JSON first";

  const Bytes fingerprint(32, 0xFB);
  // The request names no relying party, yet the passkey for example.com is still found. The empty
  // challenge text reads as zero bytes.
  AuthenticateWithPasskeyAndroidAppRequest app{{"com.example.app", fingerprint, "example.com"}, R"({"challenge":""})",
                                               made.stored};
  auto app_json = run_awaitable(resolve_android_app_flow(app, nullptr));
  ASSERT_TRUE(app_json) << app_json.error().text;
  const auto app_data = encoding::base64url_decode(
      nlohmann::json::parse(*app_json)["response"]["clientDataJSON"].get<std::string>());
  // An app's origin is its signing fingerprint as base64url behind a fixed prefix, not a web
  // address.
  EXPECT_NE(std::string(app_data->begin(), app_data->end())
                .find("\"origin\":\"android:apk-key-hash:" + encoding::base64url_encode(fingerprint) + "\""),
            std::string::npos);

  // Both the package name and the JSON are bad, so the error that comes back reveals which is read
  // first.
  auto bad_app = run_awaitable(resolve_android_app_flow({{"", Bytes(20), "example.com"}, "{", made.stored}, nullptr));
  EXPECT_EQ(bad_app.error(), PasskeyError::invalid_uri("Android app package name is empty")) << "app record first";
}

// Compares whole texts, so member order, spacing and encoding are all fixed.
TEST(WriteAssertionResponseJson, ByteExact) {
  AssertionResult r;
  r.id = "AQI";
  r.raw_id = {1, 2};
  r.client_data_json = "{}";
  // 0xFF becomes "_w": the underscore shows the URL alphabet, and the missing "==" shows that
  // padding is left off.
  r.authenticator_data = {0xFF};
  r.signature = {0xFE};
  r.authenticator_attachment = "platform";
  EXPECT_EQ(*write_assertion_response_json(r),
            R"({"id":"AQI","rawId":"AQI","type":"public-key","response":{"clientDataJSON":"e30","authenticatorData":"_w",)"
            R"("signature":"_g"},"authenticatorAttachment":"platform","clientExtensionResults":{}})");
  // Setting the handle adds a member after the signature, and resetting the attachment removes its
  // member instead of writing null. The unset first member of the PRF output likewise leaves no
  // trace beside results.
  r.user_handle = Bytes{7};
  r.authenticator_attachment.reset();
  r.extensions.prf = PrfExtensionOutput{std::nullopt, PrfOutput{{1}, Bytes{2}}};
  EXPECT_EQ(*write_assertion_response_json(r),
            R"({"id":"AQI","rawId":"AQI","type":"public-key","response":{"clientDataJSON":"e30","authenticatorData":"_w",)"
            R"("signature":"_g","userHandle":"Bw"},"clientExtensionResults":{"prf":{"results":{"first":"AQ","second":"Ag"}}}})");
}

}  // namespace
}  // namespace passkey
