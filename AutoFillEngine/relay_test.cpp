// The engine with the real KeltoXPCService and kelto-reference-host as processes; this test
// program is signed as the extension, so the service admits it in that role.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "AutoFillEngine/context_completion.h"
#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/fake_relay_service.h"
#include "AutoFillEngine/host_app_bridge.h"
#include "AutoFillEngine/passkey_check.h"
#include "AutoFillEngine/request_use_cases.h"
#include "AutoFillEngine/test_support.h"
#include "Core/service_identity.h"
#include "KeltoXPCService/test_processes.h"
#include "common/encoding/base64.h"
#include "platform/authentication_services/recording_extension_context.h"
#include "platform/log/logger.h"

namespace AutoFillEngine {
namespace {

namespace fs = std::filesystem;
namespace AS = authentication_services;
using AS::testing::RecordingExtensionContext;
using kelto_service::testing::Process;
using kelto_service::testing::SpawnOptions;
using PrfInput = AS::ASAuthorizationPublicKeyCredentialPRFAssertionInput;
using Type = AS::ASCredentialServiceIdentifier::IdentifierType;

// Initialised before main runs the tests, which registers the environment in time; googletest
// takes ownership of the object, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::EngineTestEnvironment);

// The demo vault's secrets: none may reach a log.
const char* const kSecrets[] = {"correct horse battery staple", "Tr0ub4dor&3", "JBFHX9CSUMMI2IFV", "otpauth://"};

// Runs a coroutine to its end and returns its value. An exception from the coroutine comes out of
// get(), which the try blocks and EXPECT_THROW checks below rely on.
template <class T>
T runOn(asio::awaitable<T> work) {
  auto out = testing::runToEnd(std::move(work));
  EXPECT_TRUE(out.done);
  return out.get();
}

// Gives each test its own service and host processes, scratch directory and log capture, while the
// runtime directory is shared by the whole suite. Tests start the processes they need themselves,
// so leaving out startHost is how the case without a host is made. The bridge finds the service
// through KELTO_RUNTIME_DIR, which is set once for this program and passed to the children in
// `env_`.
class RelayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One private runtime directory for the program, set before any connection is made.
    runtime_ = "/tmp/ke-" + std::to_string(::getpid());
    // Clears what an earlier process with the same ID may have left behind.
    fs::remove_all(runtime_);
    ::setenv("KELTO_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  static void TearDownTestSuite() { fs::remove_all(runtime_); }

  void SetUp() override {
    // Process ID and test name together keep the logs of parallel runs and of different tests
    // apart.
    scratch_ = fs::path(KELTO_TEST_SCRATCH) / (std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    env_ = {{"KELTO_RUNTIME_DIR", runtime_.string()}, {"KELTO_LOG", "stderr"}};
  }
  // Both processes are dropped before the scratch directory, since their log files lie in it.
  void TearDown() override {
    host_.reset();
    service_.reset();
    fs::remove_all(scratch_);
  }

  void startService() {
    auto socket = runtime_ / std::string(Core::kXPCServiceName);
    fs::remove(socket);  // a stopped service's file would be found before the new one listens
    service_ = std::make_unique<Process>(KELTO_SERVICE, std::vector<std::string>{}, scratch_ / "service.log",
                                         SpawnOptions{env_, {}, {}});
    // Waits for the socket's file, so that the first bridge call finds a listener. The wait is
    // bounded at 400 polls of 5 ms, about two seconds.
    for (int i = 0; i < 400 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Call it after startService, as the host has to register there. Waiting for its output line
  // keeps a test from calling the bridge while the service still has no host to relay to.
  void startHost(const fs::path& vault = KELTO_DEMO_VAULT) {
    host_ = std::make_unique<Process>(KELTO_REFERENCE_HOST, std::vector<std::string>{"--vault", vault.string()},
                                      scratch_ / "host.log", SpawnOptions{env_, {}, {}});
    ASSERT_TRUE(host_->waitForOutput("host: registered")) << host_->output();
  }
  // Every log line of the three programs.
  std::string allLogs() {
    std::string text;
    // This program's own entries come from the capture, the others from process output. A process
    // that was not started adds nothing.
    for (const auto& e : capture_.sink().entries()) text += e.message + "\n";
    if (service_) text += service_->output();
    if (host_) text += host_->output();
    return text;
  }
  // `more` takes secrets that arise during a test, such as a computed code or a new passkey, which
  // the fixed list can't hold. Call it last, because it sees only what has been logged so far.
  void expectNoSecretInTheLogs(const std::vector<std::string>& more = {}) {
    std::string logs = allLogs();
    for (const char* secret : kSecrets) EXPECT_EQ(logs.find(secret), std::string::npos) << secret << "\n" << logs;
    for (const auto& secret : more) EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
  }

  // Static because SetUpTestSuite runs before any fixture object exists, and the environment
  // variable set from it must keep matching for all tests of the suite.
  static inline fs::path runtime_;
  fs::path scratch_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Process> service_, host_;
  oslog::ScopedCapture capture_;
  std::shared_ptr<HostAppBridge> bridge_ = std::make_shared<HostAppBridge>();
};

// Walks through each bridge call against a host serving the demo vault, so the expected counts,
// sizes and strings are that vault's contents and change with it.
TEST_F(RelayTest, TheSixCallsOnTheDemoVault) {
  startService();
  startHost();
  auto state = runOn(bridge_->getHostState());
  EXPECT_TRUE(state.isRunning);
  EXPECT_TRUE(state.isUnlocked);
  EXPECT_FALSE(state.passkeysDisabled);
  auto logins = runOn(bridge_->requestLoginItems());
  // Stops the test on a wrong count, as the next line indexes the list.
  ASSERT_EQ(logins.size(), 3u);
  EXPECT_EQ(logins[0].id(), "share-personal::item-mail");
  EXPECT_EQ(runOn(bridge_->requestCredentials("share-personal::item-mail")).password, "correct horse battery staple");
  EXPECT_EQ(runOn(bridge_->getFavIcon("share-personal", "item-mail"))->size(), 70u);
  EXPECT_EQ(runOn(bridge_->getFavIcon("share-work", "item-wiki")), std::nullopt);
  runOn(bridge_->notifyItemAutofilled("share-personal", "item-mail", std::string("https://mail.example.com")));
  // The notification returns nothing to check, so its arrival is read from the host's output,
  // after a wait because the host is another process.
  EXPECT_TRUE(host_->waitForOutput("host: autofilled share-personal::item-mail on https://mail.example.com"))
      << host_->output();
  EXPECT_TRUE(runOn(bridge_->notifyPasskeyCreated("share-personal", "item-wiki", Core::Passkey{})));
  try {
    // The combined identifier goes out as one string and comes back in the error split at "::"
    // into share and item.
    runOn(bridge_->requestCredentials("share-work::missing"));
    ADD_FAILURE() << "credentials of an unknown item";
  } catch (const AutoFillError& e) {
    EXPECT_EQ(e, AutoFillError::credentialsNotFound("share-work", "missing"));
  }
  expectNoSecretInTheLogs();
}

// With nobody to relay to, queries give empty values and the passkey notification gives false.
// Credentials are the exception and throw, since an empty password could be mistaken for a real
// one.
TEST_F(RelayTest, TheServiceWithoutHostAnswersNothingAtOnce) {
  startService();
  auto start = std::chrono::steady_clock::now();
  auto state = runOn(bridge_->getHostState());
  EXPECT_FALSE(state.isRunning || state.isUnlocked || state.passkeysDisabled);
  EXPECT_TRUE(runOn(bridge_->requestLoginItems()).empty());
  EXPECT_EQ(runOn(bridge_->getFavIcon("s", "i")), std::nullopt);
  EXPECT_FALSE(runOn(bridge_->notifyPasskeyCreated("s", "i", Core::Passkey{})));
  EXPECT_THROW(runOn(bridge_->requestCredentials("s::i")), AutoFillError);
  // The limit covers all five calls together, so a single call that waited four seconds for a host
  // would already fail the test.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(RelayTest, AServiceWithoutTheServicesSignatureIsRefused) {
  // This program listens in the service's place, but carries the extension's signature.
  auto impostor = testing::FakeRelayService::start({});
  // Uses runToEnd directly, because runOn would throw the error that is to be examined here. An
  // exception of another type passes the catch below and fails the test.
  auto out = testing::runToEnd(bridge_->getHostState());
  ASSERT_TRUE(out.error);
  try {
    std::rethrow_exception(out.error);
  } catch (const foundation::NSError& e) {
    EXPECT_EQ(e.code(), 4102);
  }
  // Shows that the refusal comes before the request is sent, not after an answer: the impostor has
  // no getHostState among its events.
  const auto events = impostor->events.all();  // nothing was sent to it
  EXPECT_EQ(std::find(events.begin(), events.end(), "getHostState"), events.end());
}

// Wires the use case with the real code generator and passkey signer; only the bridge is shared
// with the fixture, so credentials come from the running host.
HandleCredentialRequest credentialUseCase(std::shared_ptr<HostAppBridge> bridge) {
  return HandleCredentialRequest(std::move(bridge),
                                 std::make_shared<CalculateTotpToken>(std::make_shared<mobile::TotpTokenGenerator>()),
                                 std::make_shared<ResolvePasskeyChallenge>());
}

// What the coordinator does with a credential request: the use case, then `perform`.
void runCredentialRequest(HandleCredentialRequest& useCase, CredentialRequest request,
                          std::shared_ptr<RecordingExtensionContext> context) {
  // The use case must finish first, as its credential is what perform hands to the context. If it
  // throws, the context is never completed.
  auto credential = runOn(useCase.execute(std::move(request)));
  runOn(perform(context, CredentialProviderRequest::autoFill(credential)));
}

// Both requests name the same site, user and item, so only the request's type decides between
// password and one-time code. Each gets a fresh context, which keeps one recorded outcome from
// hiding the other.
TEST_F(RelayTest, PasswordAndOneTimeCodeThroughTheCredentialRequest) {
  startService();
  startHost();
  auto useCase = credentialUseCase(bridge_);
  const AS::ASCredentialServiceIdentifier site{"https://mail.example.com", Type::URL};

  auto password = std::make_shared<RecordingExtensionContext>();
  runCredentialRequest(useCase,
                       std::make_shared<AS::ASPasswordCredentialRequest>(std::make_shared<AS::ASPasswordCredentialIdentity>(
                           site, "ada@example.com", "share-personal::item-mail")),
                       password);
  // Asserted so that the credential pointer is not followed when the request ended differently.
  ASSERT_EQ(password->outcome(), "completed password");
  EXPECT_EQ(password->password()->user, "ada@example.com");
  EXPECT_EQ(password->password()->password, "correct horse battery staple");

  auto code = std::make_shared<RecordingExtensionContext>();
  runCredentialRequest(useCase,
                       std::make_shared<AS::ASOneTimeCodeCredentialRequest>(std::make_shared<AS::ASOneTimeCodeCredentialIdentity>(
                           site, "ada@example.com", "share-personal::item-mail")),
                       code);
  ASSERT_EQ(code->outcome(), "completed oneTimeCode");
  EXPECT_EQ(code->oneTimeCode()->code, "324550");  // the demo secret at the tests' fixed now
  // The code is computed from a vault secret and is not in the fixed list, so it is passed here.
  expectNoSecretInTheLogs({"324550"});
}

// The credential ID is empty and the record identifier absent, because neither is known before
// registration. The user handle "ada" is checked again when the passkey signs.
CredentialRequest registrationRequest(std::optional<AS::ASPasskeyCredentialExtensionInput> extension) {
  return std::make_shared<AS::ASPasskeyCredentialRequest>(
      std::make_shared<AS::ASPasskeyCredentialIdentity>("shop.example.org", "ada.lovelace", AS::Bytes{},
                                                        AS::Bytes{'a', 'd', 'a'}, std::nullopt),
      AS::Bytes(32, 0x11), "preferred", std::vector<std::int64_t>{-7}, std::move(extension),
      AS::ASCredentialRequestType::passkeyRegistration);
}

// Share and item must name an entry of the demo vault, because the host attaches the new passkey
// to it and it is later looked up as share-personal::item-shop.
LoginUiModel shopLogin() {
  Core::BridgedLogin login;
  login.shareId = "share-personal";
  login.itemId = "item-shop";
  login.emailOrUsername = "ada.lovelace";
  return makeLoginUiModel(login, 0);
}

// Registers a passkey through the extension, finds it in the host's data, then signs with the copy
// the host returns. This covers the whole way of the key: created here, encoded for the host,
// fetched again and decoded for signing.
TEST_F(RelayTest, ARegisteredPasskeyIsKeptByTheHostAndSignsLater) {
  startService();
  startHost();
  const AS::Bytes salt(32, 0x5A);
  HandleAutoFillAction actions(bridge_, std::make_shared<ResolvePasskeyChallenge>(), std::make_shared<CreatePasskey>());
  auto registered = std::make_shared<RecordingExtensionContext>();
  runOn(actions.execute(
      AutoFillAction::registerPasskey(
          shopLogin(), registrationRequest(AS::ASPasskeyRegistrationCredentialExtensionInput{
                           AS::ASAuthorizationPublicKeyCredentialPRFRegistrationInput{PrfInput::InputValues{salt, {}}}})),
      registered));
  auto registration = registered->registration();
  ASSERT_TRUE(registration) << registered->outcome();
  EXPECT_EQ(registration->relyingParty, "shop.example.org");
  // Each level is checked before use; the last one, `first`, is the reference for the PRF
  // comparison at the end.
  ASSERT_TRUE(registration->extensionOutput && registration->extensionOutput->prf &&
              registration->extensionOutput->prf->first);

  // The host now lists it, in the item's credentials and login.
  auto credentials = runOn(bridge_->requestCredentials("share-personal::item-shop"));
  ASSERT_EQ(credentials.passkeys.size(), 1u);
  const auto stored = credentials.passkeys[0];
  // The host's record keeps the ID as base64 text while the system's credential has raw bytes, so
  // it is decoded before comparing.
  EXPECT_EQ(encoding::base64_decode(stored.credentialId), registration->credentialID);
  auto logins = runOn(bridge_->requestLoginItems());
  EXPECT_EQ(logins[1].passkeys.size(), 1u);

  auto useCase = credentialUseCase(bridge_);
  std::vector<cryptokit::SymmetricKey> results;
  // Signs twice with different client data hashes, filled with 0x20 and then 0x21, but with the
  // same salt. The salt stands only in the per-credential table, with no general values, so a PRF
  // result also proves that the lookup by credential ID worked.
  for (int i = 0; i < 2; ++i) {
    auto asserted = std::make_shared<RecordingExtensionContext>();
    runCredentialRequest(
        useCase,
        std::make_shared<AS::ASPasskeyCredentialRequest>(
            std::make_shared<AS::ASPasskeyCredentialIdentity>("shop.example.org", "ada.lovelace", registration->credentialID,
                                                              AS::Bytes{}, "share-personal::item-shop"),
            AS::Bytes(32, static_cast<std::uint8_t>(0x20 + i)), "preferred", std::vector<std::int64_t>{},
            AS::ASPasskeyAssertionCredentialExtensionInput{
                PrfInput{std::nullopt, std::map<AS::Bytes, PrfInput::InputValues>{{registration->credentialID, {salt, {}}}}}}),
        asserted);
    auto assertion = asserted->assertion();
    ASSERT_TRUE(assertion) << asserted->outcome();
    EXPECT_EQ(assertion->userHandle, (AS::Bytes{'a', 'd', 'a'}));
    // `stored.content` is the base64 form of the serialized passkey, the same bytes that
    // assertionVerifies takes the public key from.
    EXPECT_TRUE(testing::assertionVerifies(*encoding::base64_decode(stored.content), assertion->authenticatorData,
                                           assertion->clientDataHash, assertion->signature));
    ASSERT_TRUE(assertion->extensionOutput && assertion->extensionOutput->prf);
    results.push_back(assertion->extensionOutput->prf->first);
  }
  // Both entries exist here, since a failed assertion in the loop would have ended the test. Equal
  // results show that the PRF output doesn't depend on the signed hash.
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], *registration->extensionOutput->prf->first);
  // The first 24 characters, 18 bytes of the key record, are searched for as well, so that a
  // shortened log entry is also caught.
  expectNoSecretInTheLogs({stored.content, stored.content.substr(0, 24)});
}

// Here the passkey is created but the host answers no, and the system must be told of a cancelled
// registration, not given a credential that nobody has stored.
TEST_F(RelayTest, AHostThatDeclinesTheNewPasskeyGetsTheRegistrationCancelled) {
  startService();
  // The stream is a temporary, closed and flushed at the end of this statement, so the file is
  // complete before the host reads it.
  std::ofstream(scratch_ / "declining.json") << R"({"acceptCreatedPasskeys": false, "items": []})";
  startHost(scratch_ / "declining.json");
  HandleAutoFillAction actions(bridge_, std::make_shared<ResolvePasskeyChallenge>(), std::make_shared<CreatePasskey>());
  auto context = std::make_shared<RecordingExtensionContext>();
  runOn(actions.execute(AutoFillAction::registerPasskey(shopLogin(), registrationRequest(std::nullopt)), context));
  EXPECT_EQ(context->outcome(), "cancelled ASExtensionErrorDomain 0");
}

}  // namespace
}  // namespace AutoFillEngine
