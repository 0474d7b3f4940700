/*
 * Checks the PRF mappings with tables of inputs and expected records, then runs creation and
 * assertion together against the real passkey manager. The table tests compare whole optional
 * values, so "absent" and "present but empty" count as different results. The round trip feeds the
 * created passkey into the challenge use case and verifies the signature independently through
 * assertionVerifies. Tests of older systems hold a ScopedOSVersion while the code under test runs,
 * because that code reads the version at call time.
 */
#include "AutoFillEngine/passkey_use_cases.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/passkey_check.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"
#include "platform/authentication_services/os_version.h"

namespace AutoFillEngine {
namespace {

namespace AS = authentication_services;
using PrfInput = AS::ASAuthorizationPublicKeyCredentialPRFAssertionInput;

// Reads two digits per byte; a lone last digit is ignored, so "0a1" gives the single byte 0x0a. A
// character pair that isn't hexadecimal makes std::stoi throw or stop early.
Bytes hex(std::string_view text) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  return out;
}

// Builds a registration request whose parts can be swapped one at a time. A null `identity` means
// the default passkey identity, whose credential ID is empty because no credential exists yet;
// passing a password identity instead gives the mismatched request that CreatePasskey must refuse.
std::shared_ptr<AS::ASPasskeyCredentialRequest> registration(
    std::optional<AS::ASPasskeyCredentialExtensionInput> extension = std::nullopt,
    std::shared_ptr<const AS::ASCredentialIdentity> identity = nullptr) {
  if (!identity) identity = std::make_shared<AS::ASPasskeyCredentialIdentity>("example.com", "ada", Bytes{}, Bytes{1, 2, 3}, std::nullopt);
  return std::make_shared<AS::ASPasskeyCredentialRequest>(identity, Bytes(32, 0xAB), "preferred",
                                                          std::vector<std::int64_t>{-7}, std::move(extension),
                                                          AS::ASCredentialRequestType::passkeyRegistration);
}

// Without `values` this still makes a registration input with `prf` set, which is the "support
// only" request and not the same as having no PRF at all.
AS::ASPasskeyCredentialExtensionInput registrationPrf(std::optional<PrfInput::InputValues> values) {
  return AS::ASPasskeyRegistrationCredentialExtensionInput{AS::ASAuthorizationPublicKeyCredentialPRFRegistrationInput{values}};
}

// The lengths 31 and 33 lie on either side of the one that passes unhashed, and the empty input
// shows that label and separator are hashed even with nothing after them. The digests are fixed
// values, so a changed label or separator fails here instead of moving both sides of the
// comparison.
TEST(PrfSalt, ThirtyTwoBytesPassOtherLengthsAreHashedWithTheLabel) {
  struct Case {
    Bytes input;
    Bytes salt;
  };
  const Bytes thirtyTwo(32, 7);
  const Case kCases[] = {
      {thirtyTwo, thirtyTwo},
      {Bytes{}, hex("6a7e64b2aa34c92736143a062fa149aff1bd8bb3f7ee6f346885481f9414a3d3")},
      {Bytes(31, 7), hex("b7b1cf96d4184a6c855b6bcbc060de6864f5e976de9d56f8f508b914ce2020d8")},
      {Bytes(33, 7), hex("780fe65cbfccce68d59c439ed8efc674f176082ca9dd83e3ea0e7ea5007456c6")},
  };
  for (const auto& c : kCases) EXPECT_EQ(prfSalt(c.input), c.salt) << c.input.size();
}

TEST(RegistrationPrfInput, FromTheRequestsRegistrationExtension) {
  const Bytes a(32, 1), b(32, 2);
  struct Case {
    const char* name;
    std::optional<AS::ASPasskeyCredentialExtensionInput> extension;
    std::optional<passkey::CreatePasskeyPrfInput> expected;
  };
  // The first three cases expect nullopt and the fourth an input with no `eval`; merging those two
  // outcomes would lose a request that only asks for support. In the last case the 32-byte salt
  // stays as it is while the one-byte salt is hashed.
  const Case kCases[] = {
      {"no extension", std::nullopt, std::nullopt},
      {"assertion kind", AS::ASPasskeyAssertionCredentialExtensionInput{PrfInput{PrfInput::InputValues{a, std::nullopt}, {}}},
       std::nullopt},
      {"registration without prf", AS::ASPasskeyRegistrationCredentialExtensionInput{}, std::nullopt},
      {"prf without values: support only", registrationPrf(std::nullopt), passkey::CreatePasskeyPrfInput{}},
      {"one salt", registrationPrf(PrfInput::InputValues{a, std::nullopt}),
       passkey::CreatePasskeyPrfInput{passkey::CreatePasskeyPrfValues{a, std::nullopt}}},
      {"two salts", registrationPrf(PrfInput::InputValues{a, Bytes{9}}),
       passkey::CreatePasskeyPrfInput{passkey::CreatePasskeyPrfValues{a, prfSalt(Bytes{9})}}},
  };
  (void)b;
  for (const auto& c : kCases) EXPECT_EQ(registrationPrfInput(*registration(c.extension)), c.expected) << c.name;
}

// The salts 1, 2 and 3 repeated 32 times pass prfSalt unchanged, so each result shows directly
// which source it came from. With `id` {1, 2, 3} and a table holding only {4, 5}, the lookup
// misses: general values are used if present, and without them the result is none.
TEST(AssertionPrfValues, PerCredentialEntryElseTheGeneralValues) {
  const Bytes id{1, 2, 3}, other{4, 5}, general(32, 1), mine(32, 2), theirs(32, 3);
  struct Case {
    const char* name;
    PrfInput input;
    std::optional<passkey::AuthenticatePasskeyPrfIosValues> expected;
  };
  const Case kCases[] = {
      {"own entry", PrfInput{PrfInput::InputValues{general, {}}, std::map<Bytes, PrfInput::InputValues>{{id, {mine, theirs}}}},
       passkey::AuthenticatePasskeyPrfIosValues{mine, theirs}},
      {"another credential's entry only", PrfInput{PrfInput::InputValues{general, {}}, std::map<Bytes, PrfInput::InputValues>{{other, {mine, {}}}}},
       passkey::AuthenticatePasskeyPrfIosValues{general, std::nullopt}},
      {"empty table", PrfInput{PrfInput::InputValues{general, {}}, std::map<Bytes, PrfInput::InputValues>{}},
       passkey::AuthenticatePasskeyPrfIosValues{general, std::nullopt}},
      {"neither", PrfInput{std::nullopt, std::map<Bytes, PrfInput::InputValues>{{other, {mine, {}}}}}, std::nullopt},
      {"short salts hashed", PrfInput{PrfInput::InputValues{Bytes{5}, Bytes{6}}, std::nullopt},
       passkey::AuthenticatePasskeyPrfIosValues{prfSalt(Bytes{5}), prfSalt(Bytes{6})}},
  };
  for (const auto& c : kCases) EXPECT_EQ(assertionPrfValues(id, c.input), c.expected) << c.name;

  // The identity can be null here because requestAssertionPrfValues reads only the extension and
  // takes the credential ID as its own argument.
  auto request = [&](std::optional<AS::ASPasskeyCredentialExtensionInput> extension) {
    return AS::ASPasskeyCredentialRequest(nullptr, {}, "preferred", {}, std::move(extension));
  };
  EXPECT_EQ(requestAssertionPrfValues(id, request(std::nullopt)), std::nullopt);
  // A registration-kind extension holds usable salts but is the wrong variant, so it must give
  // none.
  EXPECT_EQ(requestAssertionPrfValues(id, request(registrationPrf(PrfInput::InputValues{general, {}}))), std::nullopt);
  EXPECT_EQ(requestAssertionPrfValues(id, request(AS::ASPasskeyAssertionCredentialExtensionInput{
                                              PrfInput{PrfInput::InputValues{general, {}}, std::nullopt}})),
            (passkey::AuthenticatePasskeyPrfIosValues{general, std::nullopt}));
}

TEST(PrfOutputs, AttachedAndMappedOnlyWhereTheSystemHasThem) {
  auto credential = [] { return AS::ASPasskeyAssertionCredential({}, "rp", {}, {}, {}, {}); };
  const passkey::AuthenticatePasskeyPrfIosValues values{Bytes(32, 1), Bytes(32, 2)};
  auto c = credential();
  // Needs a version of macOS 15 or later in force, or attachAssertionPrfOutput returns before it
  // sets anything.
  attachAssertionPrfOutput(values, c);
  ASSERT_TRUE(c.extensionOutput && c.extensionOutput->prf);
  EXPECT_EQ(c.extensionOutput->prf->first, cryptokit::SymmetricKey(Bytes(32, 1)));
  EXPECT_EQ(c.extensionOutput->prf->second, cryptokit::SymmetricKey(Bytes(32, 2)));
  auto none = credential();
  attachAssertionPrfOutput(std::nullopt, none);
  EXPECT_FALSE(none.extensionOutput);
  {
    // The block bounds the life of the version object, so 14.4 is in force only for this check.
    // The values are the same as above, which leaves the version as the one reason for the missing
    // output.
    AS::ScopedOSVersion fourteen({14, 4, 0});
    auto old = credential();
    attachAssertionPrfOutput(values, old);
    EXPECT_FALSE(old.extensionOutput);
  }

  // `supported` decides first: with it false, even a present key gives no output.
  EXPECT_EQ(registrationPrfOutput({false, Bytes(32, 1), std::nullopt}), std::nullopt);
  auto evaluated = registrationPrfOutput({true, Bytes(32, 1), std::nullopt});
  ASSERT_TRUE(evaluated);
  EXPECT_TRUE(evaluated->isSupported);
  EXPECT_EQ(evaluated->first, cryptokit::SymmetricKey(Bytes(32, 1)));
  EXPECT_FALSE(evaluated->second);
  // Support without keys must stay distinct from no output, since the caller can then still
  // evaluate PRF in a later assertion.
  EXPECT_EQ(registrationPrfOutput({true, std::nullopt, std::nullopt}),
            AS::ASAuthorizationPublicKeyCredentialPRFRegistrationOutput::supported());
}

// Runs three states of one response in turn: name only with PRF support, an `rpId` without PRF,
// and a PRF key before macOS 15. Each call reads the response afresh, so changing a field between
// calls affects only the credentials made afterwards.
TEST(MakeRegistrationCredential, RelyingPartyFallsBackToTheNameAndExtensionsNeedMacOS15) {
  CreatePasskeyResponse response;
  response.rpName = "Example";
  response.clientDataHash = Bytes(32, 1);
  response.credentialId = {7};
  response.attestationObject = {8};
  response.prf = passkey::CreatePasskeyPrfOutput{true, std::nullopt, std::nullopt};
  auto credential = makeRegistrationCredential(response);
  EXPECT_EQ(credential->relyingParty, "Example");
  EXPECT_EQ(credential->credentialID, Bytes{7});
  ASSERT_TRUE(credential->extensionOutput);
  EXPECT_EQ(credential->extensionOutput->prf, AS::ASAuthorizationPublicKeyCredentialPRFRegistrationOutput::supported());
  response.rpId = "example.com";
  response.prf.reset();
  credential = makeRegistrationCredential(response);
  EXPECT_EQ(credential->relyingParty, "example.com");
  // The extension output exists although there is no PRF result; only its `prf` is empty. Compare
  // the last check, where the older system gets no extension output at all.
  ASSERT_TRUE(credential->extensionOutput);
  EXPECT_FALSE(credential->extensionOutput->prf);
  // Declared after the other checks because it stays in force until the test's end.
  AS::ScopedOSVersion fourteen({14, 4, 0});
  response.prf = passkey::CreatePasskeyPrfOutput{true, Bytes(32, 1), std::nullopt};
  EXPECT_FALSE(makeRegistrationCredential(response)->extensionOutput);
}

TEST(CreatePasskey, RefusesAnythingButAPasskeyRequestWithAPasskeyIdentity) {
  CreatePasskey useCase;
  auto passwordIdentity = std::make_shared<AS::ASPasswordCredentialIdentity>(
      AS::ASCredentialServiceIdentifier{"example.com", AS::ASCredentialServiceIdentifier::IdentifierType::domain}, "ada",
      "s::i");
  // Fails at the first cast, as the request has the wrong type. The next line passes that cast and
  // fails at the identity, so both halves of the check are covered.
  EXPECT_THROW(useCase.execute(AS::ASPasswordCredentialRequest(passwordIdentity)), AutoFillError);
  EXPECT_THROW(useCase.execute(*registration(std::nullopt, passwordIdentity)), AutoFillError);
  try {
    // The null identity is never reached: the request's type already rules it out.
    useCase.execute(AS::ASOneTimeCodeCredentialRequest(nullptr));
  } catch (const AutoFillError& e) {
    EXPECT_EQ(e, AutoFillError::canNotCompletePasskeyRegistration());
  }
}

// Creates a passkey, reads it back as a stored record, signs with it and verifies the signature
// under the stored key. The salt is 32 bytes, so registrationPrfInput leaves it unchanged and the
// same bytes can go straight into the manager's assertion request, where no mapping is applied.
TEST(CreatePasskeyThenResolve, TheAssertionVerifiesAndPrfResultsAgree) {
  const Bytes salt(32, 0x51);
  auto created = CreatePasskey().execute(*registration(registrationPrf(PrfInput::InputValues{salt, std::nullopt})));
  EXPECT_EQ(created.rpId, "example.com");
  EXPECT_EQ(created.userName, "ada");
  EXPECT_EQ(created.userHandle, (Bytes{1, 2, 3}));
  EXPECT_EQ(created.domain, "example.com");
  EXPECT_FALSE(created.keyId.empty());
  EXPECT_FALSE(created.credentialId.empty());
  EXPECT_FALSE(created.attestationObject.empty());
  // Asserted, not just expected, because `first` is dereferenced when the two PRF results are
  // compared.
  ASSERT_TRUE(created.prf && created.prf->supported && created.prf->first);
  auto record = passkey::murvanepasskey::deserialize_stored_passkey(created.passkey);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->rp_id, "example.com");
  EXPECT_EQ(record->credential_id, created.credentialId);

  passkey::AuthenticateWithPasskeyIosRequest request{"example.com", created.passkey, Bytes(32, 0xCD),
                                                     passkey::AuthenticatePasskeyPrfIosValues{salt, std::nullopt}};
  // `request` is copied into the call, so it remains intact for the second attempt with another
  // service identifier.
  auto response = ResolvePasskeyChallenge().execute(request);
  EXPECT_EQ(response.credential_id, created.credentialId);
  EXPECT_EQ(response.user_handle, (Bytes{1, 2, 3}));
  EXPECT_EQ(response.client_data_hash, Bytes(32, 0xCD));
  EXPECT_TRUE(testing::assertionVerifies(created.passkey, response.authenticator_data, response.client_data_hash,
                                         response.signature));
  ASSERT_TRUE(response.prf);
  // The PRF result depends on the credential and the salt, so creation and assertion must agree
  // although their client data hashes differ.
  EXPECT_EQ(response.prf->first, *created.prf->first);

  // A passkey made here never signs for another site.
  request.service_identifier = "evil.example";
  EXPECT_THROW(ResolvePasskeyChallenge().execute(request), CoreError<passkey::PasskeyError>);
}

TEST(CreatePasskey, BeforeMacOS15NoPrfInputIsSent) {
  // Must be in place before execute, which reads the version when it decides whether to pass the
  // PRF input on.
  AS::ScopedOSVersion fourteen({14, 4, 0});
  auto created = CreatePasskey().execute(*registration(registrationPrf(PrfInput::InputValues{Bytes(32, 1), std::nullopt})));
  // Accepts either form of "no PRF" from the manager: no result at all, or one marked unsupported.
  EXPECT_FALSE(created.prf && created.prf->supported);
}

}  // namespace
}  // namespace AutoFillEngine
