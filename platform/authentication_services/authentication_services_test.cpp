/*
 * Tests credential identities and their store, the OS version overrides, the settings helper and
 * the recording extension context. Store completions are captured in a local and read right after
 * the call, which works because the store answers before it returns. Misuse of a context is
 * wrapped in EXPECT_NONFATAL_FAILURE, so the failure it reports becomes the expected result. The
 * OS version and the settings responder outlive a single call, so the tests that change them also
 * put them back.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/authentication_services/credential_identity_store.h"
#include "platform/authentication_services/os_version.h"
#include "platform/authentication_services/recording_extension_context.h"
#include "platform/authentication_services/request.h"

namespace authentication_services {
namespace {

using testing::HandlerMode;
using testing::RecordingExtensionContext;

TEST(OSVersion, ParsesVersionTextsAndScopesOverrides) {
  struct Case {
    const char* text;
    std::optional<OSVersion> expected;
  };
  // Missing parts count as zero, so "14.4" gives {14, 4, 0}. A trailing dot, a trailing space, a
  // fourth part or a five-digit number makes the whole text invalid.
  const Case kCases[] = {
      {"14", OSVersion{14, 0, 0}},      {"14.4", OSVersion{14, 4, 0}}, {"15.1.2", OSVersion{15, 1, 2}},
      {"", std::nullopt},               {"15.", std::nullopt},         {"a", std::nullopt},
      {"15.1.2.3", std::nullopt},       {"15 ", std::nullopt},         {"12345", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(parseOSVersion(c.text), c.expected) << c.text;

  // The version outside any override depends on the machine, so it is remembered and compared at
  // the end rather than assumed.
  bool before = isMacOS15OrLater();
  {
    ScopedOSVersion fourteen({14, 4, 0});
    EXPECT_FALSE(isMacOS15OrLater());
    {
      ScopedOSVersion fifteen({15, 0, 0});
      EXPECT_TRUE(isMacOS15OrLater());
    }
    // Leaving the inner scope must bring back the outer override, 14.4, and not the machine's own
    // version.
    EXPECT_FALSE(isMacOS15OrLater());
  }
  EXPECT_EQ(isMacOS15OrLater(), before);
}

TEST(PasskeyCredentialIdentity, ItsServiceIdentifierIsTheRelyingPartyAsADomain) {
  ASPasskeyCredentialIdentity identity("example.com", "ada", {1, 2}, {3}, "s::i");
  EXPECT_EQ(identity.serviceIdentifier(),
            (ASCredentialServiceIdentifier{"example.com", ASCredentialServiceIdentifier::IdentifierType::domain}));
  EXPECT_EQ(identity.user(), "ada");
  EXPECT_EQ(identity.rank(), 0);
}

std::shared_ptr<const ASCredentialIdentity> password(std::string user, std::int64_t rank = 0) {
  // The pointer stays non-const until setRank() has run. For user "a" the record identifier is
  // "s::a": make_shared only binds references to its arguments, so user is still whole when the
  // string is built.
  auto identity = std::make_shared<ASPasswordCredentialIdentity>(
      ASCredentialServiceIdentifier{"https://example.com", ASCredentialServiceIdentifier::IdentifierType::URL},
      std::move(user), "s::" + user);
  identity->setRank(rank);
  return identity;
}

TEST(CredentialIdentityStore, SavesReplacesRemovesAndFailsAsTold) {
  ASCredentialIdentityStore store;
  struct Result {
    bool success = false;
    std::optional<foundation::NSError> error;
  } result;
  auto into = [&result](bool success, std::optional<foundation::NSError> error) { result = {success, std::move(error)}; };

  store.saveCredentialIdentities({password("a"), password("b")}, into);
  EXPECT_TRUE(result.success);
  store.saveCredentialIdentities({password("a", 7)}, into);  // the same identity with a new rank
  // The second save erased the old "a" and appended the new one, so [a, b] became [b, a] and rank
  // 7 sits at index 1.
  auto stored = store.identities();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]->user(), "b");
  EXPECT_EQ(stored[1]->rank(), 7);

  // Rank 99 differs from the stored 0, yet "b" goes, because removal ignores rank.
  store.removeCredentialIdentities({password("b", 99)}, into);
  ASSERT_EQ(store.identities().size(), 1u);
  store.replaceCredentialIdentities({password("c"), password("d")}, into);
  EXPECT_EQ(store.identities().size(), 2u);

  // This failure carries no error, so only the success flag can tell it from a success. The two
  // identities must survive it.
  store.failNext(std::nullopt);
  store.removeAllCredentialIdentities(into);
  EXPECT_FALSE(result.success);
  EXPECT_FALSE(result.error);
  EXPECT_EQ(store.identities().size(), 2u);
  store.failNext(foundation::NSError("StoreDomain", 3));
  store.saveCredentialIdentities({password("e")}, into);
  EXPECT_EQ(result.error, foundation::NSError("StoreDomain", 3));
  store.removeAllCredentialIdentities(into);
  EXPECT_TRUE(result.success);
  EXPECT_TRUE(store.identities().empty());
  // Three saves, two removals of everything, one removal and one replacement make 7; the two
  // forced failures are among them.
  EXPECT_EQ(store.changeCount(), 7);
  EXPECT_EQ(store.stateQueryCount(), 0);
}

TEST(SettingsHelper, AnswersFromTheResponderElseFalse) {
  // Starting from true shows that the completion really ran and delivered false.
  bool answer = true;
  ASSettingsHelper::requestToTurnOnCredentialProviderExtension([&](bool on) { answer = on; });
  EXPECT_FALSE(answer);
  ASSettingsHelper::setResponder([] { return true; });
  ASSettingsHelper::requestToTurnOnCredentialProviderExtension([&](bool on) { answer = on; });
  EXPECT_TRUE(answer);
  // The responder is static, so one left behind would answer for later tests in this process.
  ASSettingsHelper::setResponder({});
}

std::shared_ptr<const ASPasswordCredential> passwordCredential() {
  return std::make_shared<ASPasswordCredential>("ada", "secret");
}

TEST(RecordingExtensionContext, RecordsTheOneEndingAndFailsOnASecond) {
  {
    RecordingExtensionContext context;
    context.completeRequestWithSelectedCredential(passwordCredential(), {});
    EXPECT_EQ(context.outcome(), "completed password");
    EXPECT_FALSE(context.receivedHandler());
    // The second ending must be reported with both endings named. The code `failed` appears as 0
    // in the text.
    EXPECT_NONFATAL_FAILURE(context.cancelRequestWithError(ASExtensionError::error(ASExtensionError::Code::failed)),
                            "ended twice: first completed password, then cancelled ASExtensionErrorDomain 0");
    EXPECT_EQ(context.password()->user, "ada");  // the first ending stands
  }
  EXPECT_NONFATAL_FAILURE({ RecordingExtensionContext never; }, "never ended");
  EXPECT_NONFATAL_FAILURE(
      {
        RecordingExtensionContext open;
        open.expectOpen();
        open.cancelRequestWithError(ASExtensionError::error(ASExtensionError::Code::userCanceled));
      },
      "expected to stay open, but was cancelled ASExtensionErrorDomain 1");
  // With expectOpen() a context may go away without an ending; a failure reported here would fail
  // this test.
  RecordingExtensionContext open;
  open.expectOpen();
}

TEST(RecordingExtensionContext, CallsHandlersAsTold) {
  auto code = std::make_shared<ASOneTimeCodeCredential>("123456");
  struct Case {
    HandlerMode mode;
    bool calledAtOnce;
  };
  for (auto c : {Case{HandlerMode::immediately, true}, Case{HandlerMode::later, false}, Case{HandlerMode::never, false}}) {
    // The second argument is the value that handlers receive, checked below through *got.
    RecordingExtensionContext context(c.mode, false);
    std::optional<bool> got;
    context.completeOneTimeCodeRequestWithSelectedCredential(code, [&](bool b) { got = b; });
    EXPECT_EQ(got.has_value(), c.calledAtOnce);
    // In `later` mode this call delivers the answer, in `immediately` mode it has already come,
    // and in `never` mode got stays empty.
    context.callHeldHandlers();
    EXPECT_EQ(got.has_value(), c.mode != HandlerMode::never);
    if (got) {
      EXPECT_FALSE(*got);
    }
  }
  RecordingExtensionContext threaded(HandlerMode::fromAnotherThread);
  std::promise<std::thread::id> caller;
  threaded.completeAssertionRequestWithSelectedPasskeyCredential(
      std::make_shared<ASPasskeyAssertionCredential>(Bytes{}, "rp", Bytes{}, Bytes{}, Bytes{}, Bytes{}),
      [&](bool) { caller.set_value(std::this_thread::get_id()); });
  // get() blocks until the handler has run on the other thread, so the identifiers are compared
  // only once one has been delivered.
  EXPECT_NE(caller.get_future().get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace authentication_services
