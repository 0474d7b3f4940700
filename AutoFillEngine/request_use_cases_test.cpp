/*
 * Checks both use cases, together with perform and cancel, using real passkey creation, signing
 * and one-time codes, while fakes stand in for the host bridge, the clock and the system's
 * context. Builders make the stored entries and the requests; CredentialRun and ActionRun wire a
 * use case to a FakeHostAppBridge. A typical test scripts the bridge, runs the coroutine and then
 * reads from the RecordingExtensionContext how the request ended, or that it stayed open. Where
 * time or a late handler matters, the test steps an io_context, and if needed a ManualClock, by
 * hand.
 */
#include "AutoFillEngine/request_use_cases.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/context_completion.h"
#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/fake_host_app_bridge.h"
#include "AutoFillEngine/passkey_check.h"
#include "AutoFillEngine/test_support.h"
#include "common/encoding/base64.h"
#include "platform/authentication_services/os_version.h"
#include "platform/authentication_services/recording_extension_context.h"

namespace AutoFillEngine {
namespace {

namespace AS = authentication_services;
using AS::testing::HandlerMode;
using AS::testing::RecordingExtensionContext;
using encoding::base64_encode;
using testing::at;
using testing::FakeHostAppBridge;
using testing::errorOf;
using testing::Outcome;
using PrfInput = AS::ASAuthorizationPublicKeyCredentialPRFAssertionInput;

// Registered during static initialisation, before the tests run; the test framework takes
// ownership, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::EngineTestEnvironment);

using Type = AS::ASCredentialServiceIdentifier::IdentifierType;
const AS::ASCredentialServiceIdentifier kSite{"https://example.com", Type::URL};

// A passkey made by the real manager, and its credentials entry as the host keeps it.
struct StoredPasskey {
  // The raw bytes, kept so a test can verify signatures and compare PRF results; `entry` has the
  // same key material as base64 text.
  CreatePasskeyResponse created;
  Core::BridgedCredentials::Passkey entry;
};

// Runs a real registration with the fixed user handle {4, 5, 6}, which later tests look for.
// `keyId` is the caller's label and goes into the entry in place of the created one, so tests can
// name keys "k1" and "k2". The credential identifier comes out of the creation, not from the
// caller.
StoredPasskey makePasskey(const std::string& rpId, const std::string& userName, const std::string& keyId,
                          std::optional<AS::ASPasskeyCredentialExtensionInput> extension = std::nullopt) {
  auto identity = std::make_shared<AS::ASPasskeyCredentialIdentity>(rpId, userName, Bytes{}, Bytes{4, 5, 6}, std::nullopt);
  AS::ASPasskeyCredentialRequest request(identity, Bytes(32, 1), "preferred", {-7}, std::move(extension),
                                         AS::ASCredentialRequestType::passkeyRegistration);
  // The identity above supplies a user handle, which is why the optional in the response can be
  // dereferenced below.
  auto created = CreatePasskey().execute(request);
  return {created,
          {keyId, rpId, userName, base64_encode(*created.userHandle), base64_encode(created.credentialId),
           base64_encode(created.passkey)}};
}

// Every answer carries a password, a one-time code URI and the passkeys, so one set serves all
// request kinds and a test shows that the use case takes the right part. digits=8 makes the codes
// eight digits long.
Core::BridgedCredentials credentialsWith(std::vector<Core::BridgedCredentials::Passkey> passkeys = {}) {
  return {"hunter2-correct-horse", "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=8",
          std::move(passkeys)};
}

// "s::i" is the combined identifier that the bridge should be asked for and that passkeyNotFound
// should carry. Passing nullopt gives an identity without a record identifier.
CredentialRequest passwordRequest(std::string user, std::optional<std::string> record = "s::i") {
  return std::make_shared<AS::ASPasswordCredentialRequest>(
      std::make_shared<AS::ASPasswordCredentialIdentity>(kSite, std::move(user), std::move(record)));
}

CredentialRequest codeRequest() {
  return std::make_shared<AS::ASOneTimeCodeCredentialRequest>(
      std::make_shared<AS::ASOneTimeCodeCredentialIdentity>(kSite, "ada", "s::i"));
}

// The identity's user handle is left empty, so a {4, 5, 6} in the resulting assertion can only
// have come from the stored entry. The 32 bytes of 0xCD are the client data hash that the
// assertion must return unchanged.
CredentialRequest assertionRequest(const std::string& rpId, const std::string& userName, Bytes credentialId,
                                   std::optional<AS::ASPasskeyCredentialExtensionInput> extension = std::nullopt) {
  return std::make_shared<AS::ASPasskeyCredentialRequest>(
      std::make_shared<AS::ASPasskeyCredentialIdentity>(rpId, userName, std::move(credentialId), Bytes{}, "s::i"),
      Bytes(32, 0xCD), "preferred", std::vector<std::int64_t>{}, std::move(extension));
}

// Runs what the coordinator runs for a credential request: the use case, then `perform` with
// its credential, on `context`.
struct CredentialRun {
  // The shared_ptr has a deleter that does nothing: the test owns the bridge, which must outlive
  // this run.
  explicit CredentialRun(FakeHostAppBridge& bridge)
      : useCase(std::shared_ptr<HostAppBridgeProtocol>(&bridge, [](auto*) {}),
                std::make_shared<CalculateTotpToken>(std::make_shared<mobile::TotpTokenGenerator>()),
                std::make_shared<ResolvePasskeyChallenge>()) {}

  // The credential, or the error the use case threw (the request then stays open).
  Outcome<std::shared_ptr<const AS::ASAuthorizationCredential>> run(CredentialRequest request,
                                                                    std::shared_ptr<RecordingExtensionContext> context) {
    // The use case never sees the context, so whatever is recorded there comes from perform, which
    // is skipped when an error was thrown.
    auto out = testing::runToEnd(useCase.execute(std::move(request)));
    if (out.error) {
      context->expectOpen();
    } else {
      // perform must also finish, so a completion whose handler never resumes it would fail here.
      EXPECT_TRUE(testing::runToEnd(perform(context, CredentialProviderRequest::autoFill(*out.value))).done);
    }
    return out;
  }
  HandleCredentialRequest useCase;
};

TEST(HandleCredentialRequest, PasswordsTakeTheIdentitysUserNotTheStoredOne) {
  struct Case {
    std::string user;
  };
  // The empty user is passed on as it is: no fallback and no error.
  for (const auto& c : {Case{"ada@example.com"}, Case{""}}) {
    FakeHostAppBridge bridge;
    bridge.credentials.answer(credentialsWith());
    auto context = std::make_shared<RecordingExtensionContext>();
    CredentialRun(bridge).run(passwordRequest(c.user), context);
    ASSERT_EQ(context->outcome(), "completed password") << c.user;
    EXPECT_EQ(context->password()->user, c.user);
    EXPECT_EQ(context->password()->password, "hunter2-correct-horse");
    // A password is completed without a handler, so there is nothing for perform to wait for.
    EXPECT_FALSE(context->receivedHandler());
    // The combined identifier reaches the bridge whole, and just once.
    EXPECT_EQ(bridge.credentials.calls(), std::vector<std::string>{"s::i"});
  }
}

TEST(HandleCredentialRequest, FailuresLeaveTheRequestOpen) {
  auto stored = makePasskey("example.com", "ada", "k1");
  // One failing request with the error it should give. `version` is set where the case depends on
  // the system version, and `passkeys` is what the bridge returns.
  struct Case {
    const char* name;
    CredentialRequest request;
    std::optional<AS::OSVersion> version;
    std::vector<Core::BridgedCredentials::Passkey> passkeys;
    std::function<void(const std::exception_ptr&)> check;
    // The fetch comes before the version, class and passkey checks, so a failure normally costs
    // one call; the missing record identifier, checked earlier, expects 0.
    std::size_t fetches = 1;
  };
  auto autoFillError = [](AutoFillError expected) {
    return [expected](const std::exception_ptr& e) { EXPECT_EQ(errorOf<AutoFillError>(e), expected); };
  };
  // Encoded in the URL alphabet, with "-_" added so that the text surely holds characters the
  // standard alphabet lacks, whatever bytes the identifier has. The entry is then skipped in the
  // search and no match remains.
  auto base64url = stored.entry;
  base64url.credentialId = encoding::base64url_encode(stored.created.credentialId) + "-_";
  // Here and in badHandle the entry does match by names and identifier; the failure comes
  // afterwards, when the picked entry's own fields are decoded.
  auto badContent = stored.entry;
  badContent.content = "not base64!";
  // A complete group of four characters followed by a newline: the newline alone must make
  // decoding fail.
  auto badHandle = stored.entry;
  badHandle.userHandle = "YWRh\n";
  // The two macOS 14 cases expect one fetch, which fixes the version check after the bridge call.
  // The last six share one error, since a passkey that is absent, does not match or cannot be
  // decoded is reported the same way.
  const Case kCases[] = {
      {"identity without record identifier", passwordRequest("ada", std::nullopt), {}, {},
       [](const std::exception_ptr& e) {
         auto error = errorOf<foundation::NSError>(e);
         EXPECT_EQ(error, foundation::NSError("ASExtensionErrorDomain", 101));
         EXPECT_TRUE(error.userInfo().empty());
       },
       0},
      {"one-time code on macOS 14, after the fetch", codeRequest(), AS::OSVersion{14, 4, 0}, {},
       autoFillError(AutoFillError::unknownCredentialRequest())},
      {"matching passkey on macOS 14, after the fetch",
       assertionRequest("example.com", "ada", stored.created.credentialId), AS::OSVersion{14, 4, 0}, {stored.entry},
       autoFillError(AutoFillError::unknownCredentialRequest())},
      {"passkey request with a password identity",
       std::make_shared<AS::ASPasskeyCredentialRequest>(
           std::make_shared<AS::ASPasswordCredentialIdentity>(kSite, "ada", "s::i"), Bytes{}, "preferred",
           std::vector<std::int64_t>{}),
       {}, {}, autoFillError(AutoFillError::unknownCredentialRequest())},
      {"no stored passkeys", assertionRequest("example.com", "ada", stored.created.credentialId), {}, {},
       autoFillError(AutoFillError::passkeyNotFound("s::i"))},
      {"relying party differing in case", assertionRequest("Example.com", "ada", stored.created.credentialId), {},
       {stored.entry}, autoFillError(AutoFillError::passkeyNotFound("s::i"))},
      {"another user name", assertionRequest("example.com", "Ada", stored.created.credentialId), {}, {stored.entry},
       autoFillError(AutoFillError::passkeyNotFound("s::i"))},
      {"credential identifier in base64url", assertionRequest("example.com", "ada", stored.created.credentialId), {},
       {base64url}, autoFillError(AutoFillError::passkeyNotFound("s::i"))},
      {"content not base64", assertionRequest("example.com", "ada", stored.created.credentialId), {}, {badContent},
       autoFillError(AutoFillError::passkeyNotFound("s::i"))},
      {"user handle not strict base64", assertionRequest("example.com", "ada", stored.created.credentialId), {},
       {badHandle}, autoFillError(AutoFillError::passkeyNotFound("s::i"))},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared outside the `if` so that the version set there stays in force for the whole pass.
    std::optional<AS::ScopedOSVersion> version;
    if (c.version) version.emplace(*c.version);
    FakeHostAppBridge bridge;
    bridge.credentials.answer(credentialsWith(c.passkeys));
    auto context = std::make_shared<RecordingExtensionContext>();
    auto out = CredentialRun(bridge).run(c.request, context);
    // Asserted first because the checks below look inside the error.
    ASSERT_TRUE(out.error);
    c.check(out.error);
    EXPECT_EQ(bridge.credentials.count(), c.fetches);
  }
}

// Two sources of errors, the bridge and the one-time code calculation; neither may be wrapped or
// replaced on the way out.
TEST(HandleCredentialRequest, BridgeAndCoreErrorsPassUnchanged) {
  FakeHostAppBridge bridge;
  bridge.credentials.fail(AutoFillError::credentialsNotFound("s", "i"));
  auto context = std::make_shared<RecordingExtensionContext>();
  auto out = CredentialRun(bridge).run(passwordRequest("ada"), context);
  EXPECT_EQ(errorOf<AutoFillError>(out.error), AutoFillError::credentialsNotFound("s", "i"));

  FakeHostAppBridge emptyUri;
  auto credentials = credentialsWith();
  // A hotp URI where totp is needed: the fetch succeeds and the failure comes from the
  // calculation.
  credentials.totpUri = "otpauth://hotp/x?secret=JBSWY3DP";
  emptyUri.credentials.answer(credentials);
  auto codeContext = std::make_shared<RecordingExtensionContext>();
  // run() keeps the error in its outcome, so the throw expected here is the one made by get().
  EXPECT_THROW(CredentialRun(emptyUri).run(codeRequest(), codeContext).get(), CoreError<totp::TotpError>);
}

TEST(HandleCredentialRequest, OneTimeCodesAtNow) {
  // With the usual period of 30 seconds, second 59 falls in step 1 (59 / 30), near its end;
  // rounding up to step 2 would give another code.
  ScopedFixedNow now(at(59));
  FakeHostAppBridge bridge;
  bridge.credentials.answer(credentialsWith());
  auto context = std::make_shared<RecordingExtensionContext>();
  CredentialRun(bridge).run(codeRequest(), context);
  ASSERT_EQ(context->outcome(), "completed oneTimeCode");
  EXPECT_EQ(context->oneTimeCode()->code, "94287082");
}

TEST(HandleCredentialRequest, PicksThePasskeyByRelyingPartyUserAndCredentialIdentifier) {
  // All three share relying party and user name, so the first comparison in the search lets each
  // of them through and the identifier has to decide.
  auto first = makePasskey("example.com", "ada", "k1");
  auto second = makePasskey("example.com", "ada", "k2");
  auto sameIdAsSecond = makePasskey("example.com", "ada", "k3");
  sameIdAsSecond.entry.credentialId = second.entry.credentialId;  // equal identifiers, another key
  struct Case {
    const char* name;
    std::vector<Core::BridgedCredentials::Passkey> stored;
    Bytes requested;
    // Whose key must have signed. With equal identifiers in the list, the signature is the one
    // thing that tells which entry was picked.
    const StoredPasskey* signer;
  };
  // The last two cases hold the same pair in both orders, so picking by anything other than
  // position would fail one of them.
  const Case kCases[] = {
      {"the one whose identifier matches", {first.entry, second.entry}, second.created.credentialId, &second},
      {"the first of two equal ones", {second.entry, sameIdAsSecond.entry}, second.created.credentialId, &second},
      {"the first of two equal ones, other order", {sameIdAsSecond.entry, second.entry}, second.created.credentialId,
       &sameIdAsSecond},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeHostAppBridge bridge;
    bridge.credentials.answer(credentialsWith(c.stored));
    auto context = std::make_shared<RecordingExtensionContext>();
    CredentialRun(bridge).run(assertionRequest("example.com", "ada", c.requested), context);
    auto assertion = context->assertion();
    ASSERT_TRUE(assertion) << context->outcome();
    // Unlike a password, an assertion is completed with a handler, which perform waits for.
    EXPECT_TRUE(context->receivedHandler());
    EXPECT_EQ(assertion->relyingParty, "example.com");
    EXPECT_EQ(assertion->userHandle, (Bytes{4, 5, 6}));
    EXPECT_EQ(assertion->clientDataHash, Bytes(32, 0xCD));
    // Verifies with the expected signer's key; choosing the other entry with the same identifier
    // would pass the checks above and fail here.
    EXPECT_TRUE(testing::assertionVerifies(c.signer->created.passkey, assertion->authenticatorData,
                                           assertion->clientDataHash, assertion->signature));
    // The request had no extension input, so no PRF output may be attached.
    EXPECT_FALSE(assertion->extensionOutput);
  }
}

TEST(HandleCredentialRequest, PrfInputsGiveTheRegistrationsResults) {
  const Bytes salt(32, 0x33);  // 32 bytes: passed unchanged
  auto stored = makePasskey("example.com", "ada", "k1",
                            AS::ASPasskeyRegistrationCredentialExtensionInput{
                                AS::ASAuthorizationPublicKeyCredentialPRFRegistrationInput{PrfInput::InputValues{salt, {}}}});
  // The registration must already have given a PRF result, or the comparison at the end would have
  // nothing to compare with.
  ASSERT_TRUE(stored.created.prf && stored.created.prf->first);
  FakeHostAppBridge bridge;
  bridge.credentials.answer(credentialsWith({stored.entry}));
  auto context = std::make_shared<RecordingExtensionContext>();
  // The general input is nullopt and the salt sits in the map under the credential's identifier,
  // so a result shows that the values were looked up by identifier.
  CredentialRun(bridge).run(assertionRequest("example.com", "ada", stored.created.credentialId,
                                             AS::ASPasskeyAssertionCredentialExtensionInput{
                                                 PrfInput{std::nullopt, std::map<Bytes, PrfInput::InputValues>{
                                                                            {stored.created.credentialId, {salt, {}}}}}}),
                            context);
  auto assertion = context->assertion();
  ASSERT_TRUE(assertion && assertion->extensionOutput && assertion->extensionOutput->prf);
  // The same key and the same salt must give one value at registration and at assertion.
  EXPECT_EQ(assertion->extensionOutput->prf->first, cryptokit::SymmetricKey(*stored.created.prf->first));
}

TEST(Perform, CompletesEachCredentialKindAsTheSystemExpects) {
  auto password = std::make_shared<AS::ASPasswordCredential>("ada", "pw");
  auto assertion = std::make_shared<AS::ASPasskeyAssertionCredential>(Bytes{}, "rp", Bytes{}, Bytes{}, Bytes{}, Bytes{});
  auto code = std::make_shared<AS::ASOneTimeCodeCredential>("123456");
  auto registration = std::make_shared<AS::ASPasskeyRegistrationCredential>("rp", Bytes{}, Bytes{}, Bytes{});
  struct Case {
    const char* name;
    CredentialProviderRequest request;
    std::optional<AS::OSVersion> version;
    const char* outcome;
    // True where perform should stay suspended until the context's handler is called.
    bool waitsForHandler;
  };
  // The three "open" cases show that perform returns without ending the request for a code on
  // macOS 14, a registration credential and a text insertion. It neither throws nor cancels there,
  // and the request is left as it was.
  const Case kCases[] = {
      {"password, without handler, at once", CredentialProviderRequest::autoFill(password), {}, "completed password", false},
      {"assertion, after the handler", CredentialProviderRequest::autoFill(assertion), {}, "completed passkeyAssertion", true},
      {"one-time code, after the handler", CredentialProviderRequest::autoFill(code), {}, "completed oneTimeCode", true},
      {"one-time code on macOS 14", CredentialProviderRequest::autoFill(code), AS::OSVersion{14, 4, 0}, "open", false},
      {"registration credential", CredentialProviderRequest::autoFill(registration), {}, "open", false},
      {"text insertion", CredentialProviderRequest::textInsertion("anything"), {}, "open", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::optional<AS::ScopedOSVersion> version;
    if (c.version) version.emplace(*c.version);
    asio::io_context io;
    // Holding the handlers back makes the suspended state visible; with an immediate answer,
    // waiting and not waiting would look alike.
    auto context = std::make_shared<RecordingExtensionContext>(HandlerMode::later);
    // An open request is declared in advance for the cases in which nothing should end it.
    if (std::string_view(c.outcome) == "open") context->expectOpen();
    Outcome<void> out;
    testing::spawn(io, perform(context, c.request), out);
    dispatch::run_ready(io);
    EXPECT_EQ(context->outcome(), c.outcome);
    // The completion has been recorded by now in either case; only the end of perform depends on
    // the handler.
    EXPECT_EQ(out.done, !c.waitsForHandler);
    // Called in the cases without a handler as well, where it has nothing to release.
    context->callHeldHandlers();
    dispatch::run_ready(io);
    EXPECT_TRUE(out.done);
  }
  // A handler called on another thread resumes the waiter on its own.
  asio::io_context io;
  auto threaded = std::make_shared<RecordingExtensionContext>(HandlerMode::fromAnotherThread);
  Outcome<void> out;
  testing::spawn(io, perform(threaded, CredentialProviderRequest::autoFill(assertion)), out);
  // run() in place of run_ready: the handler comes from another thread at its own time, so the
  // test has to block until the waiter has finished.
  io.run();
  EXPECT_TRUE(out.done);
}

TEST(Cancel, AnExtensionErrorWithoutUserInformation) {
  RecordingExtensionContext context;
  // userInteractionRequired shows up as code 100, the same number that the guard's tests expect in
  // their texts.
  cancel(context, AS::ASExtensionError::Code::userInteractionRequired);
  EXPECT_EQ(context.cancelError(), foundation::NSError("ASExtensionErrorDomain", 100));
  EXPECT_TRUE(context.cancelError()->userInfo().empty());
}

// A creation use case that answers what the test says.
class ScriptedCreatePasskey final : public CreatePasskeyUseCase {
 public:
  explicit ScriptedCreatePasskey(CreatePasskeyResponse response) : response_(std::move(response)) {}
  // Ignores the request, so a test can return a response without rpId or userHandle.
  CreatePasskeyResponse execute(const AS::ASCredentialRequest&) const override { return response_; }

 private:
  CreatePasskeyResponse response_;
};

// The user name differs from the "ada" of the requests and passkeys, so a filled password shows
// that it came from the chosen login. "s" and "i" are what the notifications must carry.
LoginUiModel chosenLogin() {
  Core::BridgedLogin login;
  login.shareId = "s";
  login.itemId = "i";
  login.emailOrUsername = "stored-user@example.com";
  return makeLoginUiModel(login, 0);
}

// One clock drives both the bridge's scripted delays and the use case's time limit, so advancing
// it moves the two together. The bridge is declared before the use case that points to it and is
// therefore destroyed after it.
struct ActionRun {
  explicit ActionRun(dispatch::Clock& clock, std::shared_ptr<CreatePasskeyUseCase> create = std::make_shared<CreatePasskey>())
      : bridge(clock),
        useCase(std::shared_ptr<HostAppBridgeProtocol>(&bridge, [](auto*) {}), std::make_shared<ResolvePasskeyChallenge>(),
                std::move(create), clock) {}
  FakeHostAppBridge bridge;
  HandleAutoFillAction useCase;
};

// The password must arrive in all three cases; a failing or silent host changes only when it
// arrives.
TEST(HandleAutoFillAction, PasswordsFillTheLoginsUserAndTellTheHost) {
  struct Case {
    const char* name;
    std::function<void(FakeHostAppBridge&)> notification;
    dispatch::Duration wait;  // until the password is completed
  };
  // An empty `wait` means that the password is completed without the clock moving. The hanging
  // host would answer after an hour, far beyond the limit, so the limit alone can end that wait.
  const Case kCases[] = {
      {"the host hears at once", [](FakeHostAppBridge&) {}, {}},
      {"the notification fails", [](FakeHostAppBridge& b) { b.itemAutofilled.fail(foundation::NSError("NSCocoaErrorDomain", 4099)); }, {}},
      {"the notification hangs: 3 s limit", [](FakeHostAppBridge& b) { b.itemAutofilled.setDelay(std::chrono::hours(1)); },
       std::chrono::seconds(3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;  // outlives the clock, which may hold its cancelled timers
    dispatch::ManualClock clock;
    ActionRun run(clock);
    run.bridge.credentials.answer(credentialsWith());
    c.notification(run.bridge);
    auto context = std::make_shared<RecordingExtensionContext>();
    Outcome<void> out;
    // Spawned by hand and not run to its end, because the hanging case makes progress only when
    // the test moves the clock.
    testing::spawn(io, run.useCase.execute(AutoFillAction::autofillPassword(chosenLogin(), "https://example.com/new"), context),
                   out);
    dispatch::run_ready(io);
    // Pins the limit from both sides: after 2.999 seconds the action is still waiting, and one
    // more millisecond completes it.
    if (c.wait > dispatch::Duration::zero()) {
      EXPECT_FALSE(out.done);
      clock.advance(c.wait - std::chrono::milliseconds(1));
      dispatch::run_ready(io);
      EXPECT_FALSE(out.done);
      clock.advance(std::chrono::milliseconds(1));
      dispatch::run_ready(io);
    }
    ASSERT_TRUE(out.done);
    EXPECT_FALSE(out.error);
    ASSERT_EQ(context->outcome(), "completed password");
    EXPECT_EQ(context->password()->user, "stored-user@example.com");
    EXPECT_EQ(context->password()->password, "hunter2-correct-horse");
    // The same call is expected when the notification fails or hangs: the host was asked once,
    // with the login's share, its item and the page's address.
    const std::vector<testing::ItemAutofilledCall> expected{{"s", "i", std::string("https://example.com/new")}};
    EXPECT_EQ(run.bridge.itemAutofilled.calls(), expected);
    // Neither the limit's timer nor the bridge's hour-long delay may be left on the clock.
    EXPECT_EQ(clock.pendingCount(), 0u);
  }
}

// Registrations behave differently: their failures cancel the request and throw nothing, as a
// later test shows.
TEST(HandleAutoFillAction, PasswordAndAssertionFailuresAreThrownAndLeaveTheRequestOpen) {
  dispatch::ManualClock clock;
  auto stored = makePasskey("example.com", "ada", "k1");
  // A second entry whose identifier does not decode. It is returned next to the good "k1", so
  // choosing "k2" must fail and not fall back to the other key.
  auto badId = stored.entry;
  badId.keyId = "k2";
  badId.credentialId = "!";
  struct Case {
    const char* name;
    AutoFillAction action;
    std::function<void(FakeHostAppBridge&)> script;
    AutoFillError expected;
  };
  // Only keyId is set, since the use case reads nothing else from the chosen passkey.
  PasskeyUiModel chosen;
  chosen.keyId = "k1";
  PasskeyUiModel chosenBadId;
  chosenBadId.keyId = "k2";
  AS::ASPasskeyCredentialRequestParameters parameters{"example.com", Bytes(32, 2), "preferred", {}, std::nullopt};
  // The second case fails in the search, the third after it, at the decoding of the identifier;
  // both errors name the chosen key and not the item.
  const Case kCases[] = {
      {"password without credentials", AutoFillAction::autofillPassword(chosenLogin(), std::nullopt),
       [](FakeHostAppBridge& b) { b.credentials.fail(AutoFillError::credentialsNotFound("s", "i")); },
       AutoFillError::credentialsNotFound("s", "i")},
      {"assertion of a key the item lacks", AutoFillAction::authenticatePasskey(chosenLogin(), chosen, parameters),
       [](FakeHostAppBridge& b) { b.credentials.answer(credentialsWith()); }, AutoFillError::passkeyNotFound("k1")},
      {"assertion of a key whose identifier is not base64",
       AutoFillAction::authenticatePasskey(chosenLogin(), chosenBadId, parameters),
       [&](FakeHostAppBridge& b) { b.credentials.answer(credentialsWith({stored.entry, badId})); },
       AutoFillError::passkeyNotFound("k2")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ActionRun run(clock);
    c.script(run.bridge);
    auto context = std::make_shared<RecordingExtensionContext>();
    // Set before the run, since the action is expected to throw without ending the request.
    context->expectOpen();
    auto out = testing::runToEnd(run.useCase.execute(c.action, context));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(errorOf<AutoFillError>(out.error), c.expected);
    // The password case fails before its notification is reached, and the assertion path has no
    // notification at all.
    EXPECT_EQ(run.bridge.itemAutofilled.count(), 0u);
  }
}

TEST(HandleAutoFillAction, TheChosenPasskeySignsWhateverItsStoredNames) {
  dispatch::ManualClock clock;
  const Bytes salt(31, 9);  // hashed with the label on the way to the manager
  auto stored = makePasskey("example.com", "ada", "k1",
                            AS::ASPasskeyRegistrationCredentialExtensionInput{
                                AS::ASAuthorizationPublicKeyCredentialPRFRegistrationInput{PrfInput::InputValues{salt, {}}}});
  auto entry = stored.entry;
  entry.userName = "someone else";  // not compared: the user's choice decides
  // Does not decode, which would be fatal in HandleCredentialRequest; here the stored handle is
  // never read.
  entry.userHandle = "!";
  ActionRun run(clock);
  run.bridge.credentials.answer(credentialsWith({entry}));
  PasskeyUiModel chosen;
  chosen.keyId = "k1";
  // Gives the salt as the general input with no map by identifier, the other form from the one in
  // the credential request test.
  AS::ASPasskeyCredentialRequestParameters parameters{
      "example.com", Bytes(32, 2), "preferred", {},
      AS::ASPasskeyAssertionCredentialExtensionInput{PrfInput{PrfInput::InputValues{salt, {}}, std::nullopt}}};
  auto context = std::make_shared<RecordingExtensionContext>();
  auto out = testing::runToEnd(run.useCase.execute(AutoFillAction::authenticatePasskey(chosenLogin(), chosen, parameters), context));
  ASSERT_FALSE(out.error);
  auto assertion = context->assertion();
  ASSERT_TRUE(assertion) << context->outcome();
  EXPECT_EQ(assertion->userHandle, (Bytes{4, 5, 6}));  // from the manager's response
  EXPECT_EQ(assertion->relyingParty, "example.com");
  EXPECT_EQ(assertion->credentialID, stored.created.credentialId);
  EXPECT_TRUE(testing::assertionVerifies(stored.created.passkey, assertion->authenticatorData, assertion->clientDataHash,
                                         assertion->signature));
  ASSERT_TRUE(assertion->extensionOutput && assertion->extensionOutput->prf);
  // Equal only if the 31-byte salt is treated the same way at registration and at assertion.
  EXPECT_EQ(assertion->extensionOutput->prf->first, cryptokit::SymmetricKey(*stored.created.prf->first));
}

// Carries the same user handle, {4, 5, 6}, as makePasskey, so the value sent to the host is known
// in advance.
CredentialRequest registrationRequest() {
  return std::make_shared<AS::ASPasskeyCredentialRequest>(
      std::make_shared<AS::ASPasskeyCredentialIdentity>("example.com", "ada", Bytes{}, Bytes{4, 5, 6}, std::nullopt),
      Bytes(32, 1), "preferred", std::vector<std::int64_t>{-7}, std::nullopt, AS::ASCredentialRequestType::passkeyRegistration);
}

TEST(HandleAutoFillAction, RegistrationsCompleteOnlyWhenTheHostStoredThePasskey) {
  dispatch::ManualClock clock;
  struct Case {
    const char* name;
    CredentialRequest request;
    std::function<void(FakeHostAppBridge&)> script;
    const char* outcome;
    // How often the host should have been told; 0 means that the action stopped before it reached
    // the bridge.
    std::size_t notifications;
  };
  // Declining and failing to answer lead to the same cancellation with code 0. The last case hands
  // a password request to the real creation code, which refuses it; the bridge would have
  // accepted, so the 0 notifications prove that it was never asked.
  const Case kCases[] = {
      {"stored", registrationRequest(), [](FakeHostAppBridge& b) { b.passkeyCreated.answer(true); },
       "completed passkeyRegistration", 1},
      {"declined", registrationRequest(), [](FakeHostAppBridge& b) { b.passkeyCreated.answer(false); },
       "cancelled ASExtensionErrorDomain 0", 1},
      {"no host", registrationRequest(),
       [](FakeHostAppBridge& b) { b.passkeyCreated.fail(foundation::NSError("NSCocoaErrorDomain", 4099)); },
       "cancelled ASExtensionErrorDomain 0", 1},
      {"creation fails", passwordRequest("ada"), [](FakeHostAppBridge& b) { b.passkeyCreated.answer(true); },
       "cancelled ASExtensionErrorDomain 0", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ActionRun run(clock);
    c.script(run.bridge);
    auto context = std::make_shared<RecordingExtensionContext>();
    auto out = testing::runToEnd(run.useCase.execute(AutoFillAction::registerPasskey(chosenLogin(), c.request), context));
    EXPECT_TRUE(out.done);
    EXPECT_FALSE(out.error);  // the coordinator sees no error
    EXPECT_EQ(context->outcome(), c.outcome);
    // Asserted, because the first recorded call is read below.
    ASSERT_EQ(run.bridge.passkeyCreated.count(), c.notifications);
    // Nothing was sent to the host, so there is no passkey to look at.
    if (c.notifications == 0) continue;
    const auto sent = run.bridge.passkeyCreated.calls()[0];
    EXPECT_EQ(sent.shareId, "s");
    EXPECT_EQ(sent.itemId, "i");
    EXPECT_EQ(sent.passkey.rpId, "example.com");
    EXPECT_EQ(sent.passkey.userName, "ada");
    // The base64 form of the bytes 4, 5, 6.
    EXPECT_EQ(sent.passkey.userHandle, "BAUG");
    auto content = encoding::base64_decode(sent.passkey.content);
    ASSERT_TRUE(content);
    // Set only where the host accepted. The system's credential and the host's copy must then name
    // the same credential, or a later request could not find the passkey.
    if (auto registration = context->registration()) {
      EXPECT_EQ(registration->relyingParty, "example.com");
      EXPECT_EQ(encoding::base64_encode(registration->credentialID), sent.passkey.credentialId);
    }
  }
}

TEST(HandleAutoFillAction, ARegistrationWithoutRpIdOrUserHandleSendsEmptyTextsAndWaitsForTheSystem) {
  dispatch::ManualClock clock;
  // rpId and userHandle are left unset; every other field has a value of its own, so a swap in the
  // positional Core::Passkey would show.
  CreatePasskeyResponse response;
  response.passkey = {1, 2, 3};
  response.keyId = "k";
  response.domain = "example.com";
  response.rpName = "Example";
  response.userName = "ada";
  response.userDisplayName = "Ada";
  // Chosen for their encoding: FB FF gives "+/8=" and FF gives "/w==", with the characters and
  // padding in which standard base64 differs from the URL form.
  response.userId = {0xFB, 0xFF};
  response.credentialId = {0xFF};
  ActionRun run(clock, std::make_shared<ScriptedCreatePasskey>(response));
  run.bridge.passkeyCreated.answer(true);
  asio::io_context io;
  auto context = std::make_shared<RecordingExtensionContext>(HandlerMode::later);
  Outcome<void> out;
  testing::spawn(io, run.useCase.execute(AutoFillAction::registerPasskey(chosenLogin(), registrationRequest()), context), out);
  dispatch::run_ready(io);
  EXPECT_EQ(context->outcome(), "completed passkeyRegistration");
  // The credential for the system falls back to rpName when rpId is missing, while the host is
  // sent an empty rpId.
  EXPECT_EQ(context->registration()->relyingParty, "Example");
  EXPECT_FALSE(out.done);  // until the system's handler runs
  context->callHeldHandlers();
  dispatch::run_ready(io);
  EXPECT_TRUE(out.done);
  EXPECT_EQ(run.bridge.passkeyCreated.calls()[0].passkey,
            (Core::Passkey{"k", "AQID", "example.com", "", "Example", "ada", "Ada", "+/8=", "/w==", ""}));
}

// The bridge is given no script, since this branch asks it nothing and goes straight to cancel.
TEST(HandleAutoFillAction, CancelIsCode1) {
  dispatch::ManualClock clock;
  ActionRun run(clock);
  auto context = std::make_shared<RecordingExtensionContext>();
  EXPECT_TRUE(testing::runToEnd(run.useCase.execute(AutoFillAction::cancel(), context)).done);
  EXPECT_EQ(context->outcome(), "cancelled ASExtensionErrorDomain 1");
}

}  // namespace
}  // namespace AutoFillEngine
