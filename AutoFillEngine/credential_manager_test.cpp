/*
 * Drives a CredentialManager against an identity store whose state, system version and failures
 * the tests choose, then checks both what the store holds and what was logged. Calls on the
 * manager are asynchronous, so each goes through runToEnd, and get() then yields its result. Most
 * log checks compare the complete list of messages, so a test with several phases clears the
 * capture before the next one. The store and the capture belong to the fixture, which googletest
 * builds anew for each test, so nothing carries over between fixture tests.
 */
#include "AutoFillEngine/credential_manager.h"

#include <gtest/gtest.h>

#include <limits>

#include "AutoFillEngine/test_support.h"
#include "platform/authentication_services/os_version.h"

namespace AutoFillEngine {
namespace {

namespace AS = authentication_services;
using testing::runToEnd;

// The identifier given here is what the first test expects as the subsystem of the log entries.
const foundation::Bundle kExtensionBundle =
    foundation::Bundle::withInfoDictionary({{"CFBundleIdentifier", "com.murvanekelto.desktop.autofill"}});

class CredentialManagerTest : public ::testing::Test {
 protected:
  std::vector<std::string> log() { return capture_.sink().messages("CredentialManager"); }
  // Declared ahead of manager_, so capturing has begun before the manager is constructed and ends
  // only after it is destroyed.
  oslog::ScopedCapture capture_;
  std::shared_ptr<AS::ASCredentialIdentityStore> store_ = std::make_shared<AS::ASCredentialIdentityStore>();
  // Its initializer reads store_, so store_ has to stay declared above it.
  CredentialManager manager_{store_, kExtensionBundle};
};

// Only the record identifier and the last use vary between tests; the default last use of 5 is an
// arbitrary small rank.
PasswordCredentialIdentity password(std::string id, std::int64_t lastUse = 5) {
  return {std::move(id), "ada", "https://example.com", lastUse};
}

TEST_F(CredentialManagerTest, InsertsIncrementallyOrReplacesTheWholeStore) {
  // Seeded straight into the store rather than through the manager, so the manager logs nothing
  // for it and the first list below starts with its own insert.
  store_->saveCredentialIdentities({std::make_shared<AS::ASPasswordCredentialIdentity>(
                                       AS::ASCredentialServiceIdentifier{"https://old.example", AS::ASCredentialServiceIdentifier::IdentifierType::URL},
                                       "old", "s::old")},
                                   [](bool, auto) {});
  runToEnd(manager_.insert({password("s::a")})).get();
  // One seeded identity plus one inserted makes two: the insert added to the store and kept "old".
  EXPECT_EQ(store_->identities().size(), 2u);
  EXPECT_EQ(log(), (std::vector<std::string>{"Trying to insert 1 credentials",
                                             "Non empty credential store. Inserting 1 credentials", "Inserted 1 credentials"}));
  capture_.sink().clear();
  // The first flag is whether AutoFill is enabled, the second whether the store takes incremental
  // updates. The store still holds two identities here, so the word "Empty" in the expected log
  // follows the second flag and not the actual count.
  store_->setState({true, false});
  runToEnd(manager_.insert({password("s::b")})).get();
  // The insert replaced everything: "old" and "s::a" are gone and only "s::b" remains.
  ASSERT_EQ(store_->identities().size(), 1u);
  EXPECT_EQ(store_->identities()[0]->recordIdentifier(), "s::b");
  EXPECT_EQ(log(), (std::vector<std::string>{"Trying to insert 1 credentials",
                                             "Empty credential store. Inserting 1 credentials", "Inserted 1 credentials"}));
  EXPECT_EQ(capture_.sink().entries().back().subsystem, "com.murvanekelto.desktop.autofill");
  EXPECT_EQ(capture_.sink().entries().back().level, oslog::Level::Default);
}

TEST_F(CredentialManagerTest, AnEmptyListTouchesNeitherTheStoreNorItsState) {
  runToEnd(manager_.insert({})).get();
  runToEnd(manager_.remove({})).get();
  EXPECT_EQ(log(), (std::vector<std::string>{"No credentials to insert", "No credentials to remove"}));
  // The manager must return before it even asks for the store's state, not merely skip the change.
  EXPECT_EQ(store_->stateQueryCount(), 0);
  EXPECT_EQ(store_->changeCount(), 0);
}

TEST_F(CredentialManagerTest, ConvertsEachKindAndOneTimeCodesNeedMacOS15) {
  // One-time codes sit on both sides of the password, and the checks below index the stored list
  // by position, so conversion has to keep the input order. The passkey's two byte strings differ,
  // which exposes a swap of user handle and credential ID.
  const std::vector<CredentialIdentity> identities{
      OneTimeCodeCredentialIdentity{"s::c1", "label", "https://a.example", 1},
      password("s::p", std::numeric_limits<std::int64_t>::max()),
      OneTimeCodeCredentialIdentity{"s::c2", "label", "https://b.example", 2},
      PasskeyCredentialIdentity{"s::k", "example.com", "ada", {1}, {2}},
  };
  runToEnd(manager_.insert(identities)).get();
  auto stored = store_->identities();
  ASSERT_EQ(stored.size(), 4u);
  auto* code = dynamic_cast<const AS::ASOneTimeCodeCredentialIdentity*>(stored[0].get());
  ASSERT_TRUE(code);
  EXPECT_EQ(code->label(), "label");
  EXPECT_EQ(code->serviceIdentifier().type, AS::ASCredentialServiceIdentifier::IdentifierType::URL);
  EXPECT_EQ(code->rank(), 1);
  // The largest 64-bit last use must arrive as the rank without narrowing or clamping.
  EXPECT_EQ(stored[1]->rank(), std::numeric_limits<std::int64_t>::max());
  auto* passkey = dynamic_cast<const AS::ASPasskeyCredentialIdentity*>(stored[3].get());
  ASSERT_TRUE(passkey);
  EXPECT_EQ(passkey->relyingPartyIdentifier(), "example.com");
  EXPECT_EQ(passkey->credentialID(), (AS::Bytes{2}));
  EXPECT_EQ(passkey->userHandle(), (AS::Bytes{1}));
  EXPECT_EQ(passkey->rank(), 0);  // the system's default

  // Empties the store first, so that the single identity found below can only come from the second
  // insert.
  store_->removeAllCredentialIdentities([](bool, auto) {});
  capture_.sink().clear();
  // Holds the reported system version at 14.4 until the end of the test, which makes the manager
  // leave out one-time codes.
  AS::ScopedOSVersion fourteen({14, 4, 0});
  runToEnd(manager_.insert({identities[0], identities[1], identities[2]})).get();
  ASSERT_EQ(store_->identities().size(), 1u);
  EXPECT_EQ(store_->identities()[0]->recordIdentifier(), "s::p");
  // Three identities go in and one is stored, yet the log lines give 3: they count what the caller
  // passed, not what survived conversion.
  for (const auto& line : log()) EXPECT_NE(line.find(" 3 credentials"), std::string::npos) << line;
}

TEST_F(CredentialManagerTest, RemovesOnlyFromAStoreWithIncrementalUpdates) {
  runToEnd(manager_.insert({password("s::a"), password("s::b")})).get();
  capture_.sink().clear();
  // Last use is 99 here but was 5 at insertion, so removal must not depend on the rank being
  // equal.
  runToEnd(manager_.remove({password("s::a", 99)})).get();
  ASSERT_EQ(store_->identities().size(), 1u);
  EXPECT_EQ(log(), (std::vector<std::string>{"Trying to remove 1 credentials",
                                             "Non empty credential store. Removing 1 credentials", "Removed 1 credentials"}));
  capture_.sink().clear();
  store_->setState({true, false});
  runToEnd(manager_.remove({password("s::b")})).get();
  // Without incremental updates the manager leaves the store alone, so "s::b" is still there.
  EXPECT_EQ(store_->identities().size(), 1u);
  EXPECT_EQ(log(), (std::vector<std::string>{"Trying to remove 1 credentials", "Empty credential store. Nothing to remove."}));
}

TEST_F(CredentialManagerTest, ADisabledStoreIsSkipped) {
  // Incremental updates stay on, so the disabled flag alone must stop all three operations. The
  // isAutoFillEnabled() query adds no line to the log.
  store_->setState({false, true});
  runToEnd(manager_.insert({password("s::a")})).get();
  runToEnd(manager_.remove({password("s::a")})).get();
  runToEnd(manager_.removeAllCredentials()).get();
  EXPECT_FALSE(runToEnd(manager_.isAutoFillEnabled()).get());
  EXPECT_EQ(store_->changeCount(), 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"Trying to insert 1 credentials",
                                             "AutoFill not enabled. Skipped inserting 1 credentials",
                                             "Trying to remove 1 credentials",
                                             "AutoFill not enabled. Skipped removing 1 credentials",
                                             "Removing all credentials",
                                             "AutoFill not enabled. Skipped removing all credentials."}));
}

TEST_F(CredentialManagerTest, StoreFailuresAreThrownAfterTheAttemptsLine) {
  struct Case {
    // When the store reports failure without an error, the manager has to supply one itself: the
    // store's error domain with code 0. A given error must come through unchanged.
    std::optional<foundation::NSError> error;
    foundation::NSError thrown;
  };
  const Case kCases[] = {
      {std::nullopt, foundation::NSError("ASCredentialIdentityStoreErrorDomain", 0)},
      {foundation::NSError("StoreDomain", 7), foundation::NSError("StoreDomain", 7)},
  };
  for (const auto& c : kCases) {
    capture_.sink().clear();
    // The count of 2 covers the insert and the removal that follow, so both fail in the same way.
    store_->failNext(c.error, 2);
    // The outcome is kept instead of calling get(), so its stored exception can be rethrown and
    // compared below.
    auto insert = runToEnd(manager_.insert({password("s::a")}));
    auto removeAll = runToEnd(manager_.removeAllCredentials());
    for (auto* error : {&insert.error, &removeAll.error}) {
      try {
        std::rethrow_exception(*error);
      } catch (const foundation::NSError& e) {
        EXPECT_EQ(e, c.thrown);
      }
    }
    // The "Inserted" line is absent because success is logged only once the store has confirmed
    // it.
    EXPECT_EQ(log(), (std::vector<std::string>{"Trying to insert 1 credentials",
                                               "Non empty credential store. Inserting 1 credentials",
                                               "Removing all credentials"}));
  }
}

TEST(CredentialManager, LogsUnderTheBundlesIdentifierElseTheProductsName) {
  oslog::ScopedCapture capture;
  CredentialManager unnamed(std::make_shared<AS::ASCredentialIdentityStore>(),
                            foundation::Bundle::withInfoDictionary(nlohmann::json::object()));
  // An empty insert is the cheapest way to get exactly one log entry, whose subsystem and category
  // are then checked.
  runToEnd(unnamed.insert({})).get();
  ASSERT_EQ(capture.sink().entries().size(), 1u);
  EXPECT_EQ(capture.sink().entries()[0].subsystem, "MurvaneKelto");
  EXPECT_EQ(capture.sink().entries()[0].category, "CredentialManager");

  AS::ASSettingsHelper::setResponder([] { return true; });
  EXPECT_TRUE(runToEnd(unnamed.enableAutoFill()).get());
  // The responder is static state shared by the process, so resetting it also keeps the earlier
  // one from reaching later tests.
  AS::ASSettingsHelper::setResponder({});
  EXPECT_FALSE(runToEnd(unnamed.enableAutoFill()).get());
}

}  // namespace
}  // namespace AutoFillEngine
