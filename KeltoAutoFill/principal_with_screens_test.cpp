// The principal with the real screens, in a window on a display, over the engine's fake host
// bridge on a manual clock (the host-status screen asks every 2 s) and the real use cases: the
// coordinator's steps through the screens, and a request that ends once although the login list
// stays live under the spinner of a chosen action.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <sstream>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/sample_logins.h"
#include "AutoFillEngine/passkey_use_cases.h"
#include "AutoFillEngine/test_support.h"
#include "KeltoAutoFill/credential_provider_view_controller.h"
#include "common/encoding/base64.h"
#include "platform/authentication_services/recording_extension_context.h"
#include "platform/dispatch/clock.h"
#include "platform/foundation/user_defaults.h"
#include "platform/log/logger.h"
#include "platform/ui/action_script.h"
#include "platform/ui/display.h"

namespace KeltoAutoFill {
namespace {

namespace samples = AutoFillEngine::samples;
using AS::testing::RecordingExtensionContext;
using Type = AS::ASCredentialServiceIdentifier::IdentifierType;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AutoFillEngine::testing::EngineTestEnvironment);

// Shop's credentials with a passkey made by the real manager under the sample's key.
Core::BridgedCredentials shopCredentials() {
  // A registration asks for a new passkey, so the credential ID is empty while the user handle is
  // given.
  auto identity = std::make_shared<AS::ASPasskeyCredentialIdentity>(std::string(samples::kShopRelyingParty), "ada.lovelace",
                                                                   AS::Bytes{}, AS::Bytes{4, 5, 6}, std::nullopt);
  // The parentheses matter: they give thirty-two bytes of value 1, where braces would give two
  // bytes.
  AS::ASPasskeyCredentialRequest request(identity, AS::Bytes(32, 1), "preferred", {-7}, std::nullopt,
                                         AS::ASCredentialRequestType::passkeyRegistration);
  auto created = AutoFillEngine::CreatePasskey().execute(request);
  // The key ID is the sample's, so the credentials and the list's entry name the same key. The
  // user handle, credential ID and passkey are binary and travel as base64 text.
  return {"correct horse battery staple", "",
          {{samples::shopPasskey(1).keyId, std::string(samples::kShopRelyingParty), "ada.lovelace",
            encoding::base64_encode(*created.userHandle), encoding::base64_encode(created.credentialId),
            encoding::base64_encode(created.passkey)}}};
}

// One request served by the principal, its view in a window shown on a display.
class Extension {
 public:
  Extension() : services(clock) {
    window->setContentViewController(controller);
    display = std::make_unique<ui::Display>(window, ui::Display::Options{io.get_executor(), &clock, {}, {}});
    runner = std::make_unique<ui::ActionRunner>(*display, io, clock);
  }
  // The display goes first, then the window lets go of the controller, then this object's own
  // reference is dropped. The run at the end lets remaining handlers finish while the clock,
  // services and context still exist. It returns when `io` has no work left, so work that cannot
  // complete would hang the test here.
  ~Extension() {
    display.reset();
    window->setContentViewController(nullptr);
    controller.reset();
    io.run();
  }
  Extension(const Extension&) = delete;
  Extension& operator=(const Extension&) = delete;

  // A failed ASSERT returns from act(), not from the test that called it, so the test's later
  // checks still run.
  void act(std::string_view script) {
    std::ostringstream out;
    auto ran = runner->run(script, out);
    ASSERT_TRUE(ran) << ran.error().message() << out.str();
  }
  std::string dump() {
    runner->settle();
    return display->dump();
  }

  // Members are built in this order and destroyed in reverse: `services` takes `clock`, and the
  // controller takes `context` and the executor of `io`, so what is referred to comes first.
  asio::io_context io;
  dispatch::ManualClock clock;
  AutoFillEngine::testing::FakeScreenServices services;
  std::shared_ptr<RecordingExtensionContext> context = std::make_shared<RecordingExtensionContext>();
  std::shared_ptr<CredentialProviderViewController> controller =
      std::make_shared<CredentialProviderViewController>(context, io.get_executor());
  std::shared_ptr<appkit::NSWindow> window = std::make_shared<appkit::NSWindow>(appkit::NSSize{770, 500});
  std::unique_ptr<ui::Display> display;
  std::unique_ptr<ui::ActionRunner> runner;
};

using Entry = std::function<void(CredentialProviderViewController&)>;
// An entry is kept as a function so that a table row can name it before the row's controller
// exists.
Entry list() {
  return [](CredentialProviderViewController& c) {
    c.prepareCredentialListForServiceIdentifiers({{std::string(samples::kMailUrl), Type::URL}});
  };
}
// Names one stored login by its record identifier, so the coordinator can fetch the credentials
// without showing the login list.
Entry withInteraction() {
  return [](CredentialProviderViewController& c) {
    c.prepareInterfaceToProvideCredentialForRequest(std::make_shared<AS::ASPasswordCredentialRequest>(
        std::make_shared<AS::ASPasswordCredentialIdentity>(AS::ASCredentialServiceIdentifier{std::string(samples::kMailUrl), Type::URL},
                                                           "ada@example.com", std::string(samples::kMailId))));
  };
}

constexpr AutoFillEngine::HostAppState kUnlocked{true, true, false};
constexpr AutoFillEngine::HostAppState kLocked{true, false, false};
// Waits for the text shown while the host is locked and unlocks nothing itself: the unlocking is a
// later answer in `hostStates`, reached by "advance 2".
const char* const kUnlock = "wait \"Please unlock Murvane Kelto to use Murvane Kelto AutoFill extension.\" 1\n";
const char* const kChooseMail = "select #logins share-personal::item-mail\npress Autofill\n";

TEST(PrincipalWithScreens, StepsThroughTheScreens) {
  const auto notFound = std::make_exception_ptr(AutoFillEngine::AutoFillError::credentialsNotFound("share-personal", "item-mail"));
  struct Row {
    const char* name;
    Entry entry;
    std::vector<AutoFillEngine::HostAppState> hostStates;  // every ask, in order (the last repeats)
    std::vector<std::vector<Core::BridgedLogin>> logins;  // each load's answer
    std::vector<std::exception_ptr> credentials;          // null: the password
    std::string script;
    std::string ending;
    std::size_t loads;  // the login list's loads
  };
  const auto samples = samples::sampleLogins();
  // The last row, traced: the first ask finds the host unlocked and the list loads once. The
  // action fails, the next ask finds the host locked, so the host status comes up, and its own
  // first ask is locked too. After 2 s the fourth answer is unlocked and the action runs again,
  // now getting the password. The list is not loaded again, hence 1. In the row before it the
  // single answer repeats, so the host still counts as unlocked after the failure and the alert
  // shows instead.
  const Row kRows[] = {
      {"locked, then unlocked 2 s later: the list, a login", list(), {kLocked, kUnlocked}, {samples}, {nullptr},
       std::string(kUnlock) + "advance 2\n" + kChooseMail, "completed password", 1},
      {"the list finds the host locked: the host status again, then a new list", list(),
       {kUnlocked, kLocked, kLocked, kUnlocked}, {{}, samples}, {},
       std::string(kUnlock) + "advance 2\nwait #logins 1\npress Done\n",
       "cancelled ASExtensionErrorDomain 1", 2},
      {"with interaction, locked: the host status until unlocked, then the password", withInteraction(),
       {kLocked, kLocked, kUnlocked}, {}, {nullptr}, std::string(kUnlock) + "advance 2\n", "completed password", 0},
      {"an action failing while unlocked: the error alert, Cancel", list(), {kUnlocked}, {samples}, {notFound},
       std::string(kChooseMail) + "wait \"Credentials not found shareID share-personal, itemID item-mail\" 1\npress Cancel\n",
       "cancelled ASExtensionErrorDomain 1", 1},
      {"an action failing after a lock: the host status, then the action again", list(),
       {kUnlocked, kLocked, kLocked, kUnlocked}, {samples}, {notFound, nullptr},
       std::string(kChooseMail) + kUnlock + "advance 2\n", "completed password", 1},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    Extension e;
    // The answers are set up before the entry is called, since the entry starts asking the bridge.
    // Failures and passwords form one sequence, so in the last row the failure comes first.
    for (const auto& s : row.hostStates) e.services.bridge->hostState.answer(s);
    for (const auto& l : row.logins) e.services.bridge->loginItems.answer(l);
    for (const auto& c : row.credentials) {
      if (c) {
        e.services.bridge->credentials.failWith(c);
      } else {
        e.services.bridge->credentials.answer(shopCredentials());
      }
    }
    // Loading the view gives the coordinator its delegate; an entry called before that would find
    // none and could show no screen.
    e.controller->view();
    row.entry(*e.controller);
    e.act(row.script);
    EXPECT_EQ(e.context->outcome(), row.ending) << e.dump();
    // Tells a new list from one that was kept or not needed: 2 where the host locked under the
    // list, 0 where the request named its login.
    EXPECT_EQ(e.services.bridge->loginItems.count(), row.loads);
  }
}

// The configuration's switch is the copy2FaCode setting of the standard user defaults.
TEST(PrincipalWithScreens, TheConfigurationsSwitchIsTheStandardDefaultsCopy2FaCode) {
  Extension e;
  auto defaults = foundation::UserDefaults::standard();
  // The standard defaults are shared by the whole process, so a value left by an earlier test is
  // removed. From this unset state the first toggle gives false, which means that the switch
  // starts on.
  defaults->removeObject("copy2FaCode");
  e.controller->view();
  e.controller->prepareInterfaceForExtensionConfiguration();
  e.act("toggle \"Copy 2FA Code\"\n");
  EXPECT_EQ(defaults->boolForKey("copy2FaCode"), false) << e.dump();
  e.act("toggle \"Copy 2FA Code\"\npress Done\n");
  EXPECT_EQ(defaults->boolForKey("copy2FaCode"), true);
  // Done in the configuration has no credential to hand over, so the request ends as a
  // cancellation.
  EXPECT_EQ(e.context->outcome(), "cancelled ASExtensionErrorDomain 1");
}

class RequestEndsOnce : public ::testing::Test, public Extension {
 protected:
  RequestEndsOnce() {
    services.bridge->hostState.answer(kUnlocked);
    // The delay runs on the manual clock, so a chosen action stays pending, with its spinner up,
    // until a script advances 2 s. Done is pressed in that gap.
    services.bridge->credentials.setDelay(std::chrono::seconds(2));
    controller->view();
  }
};

TEST_F(RequestEndsOnce, DonePressedUnderTheSpinnerOfAPasswordCancelsAndTheLatePasswordIsDropped) {
  services.bridge->loginItems.answer(samples::sampleLogins());
  services.bridge->credentials.answer(shopCredentials());
  controller->prepareCredentialListForServiceIdentifiers({{std::string(samples::kMailUrl), Type::URL}});
  act("select #logins share-personal::item-mail\npress Autofill\n");
  // A fatal check: without a pending action there would be no second ending to drop, and the rest
  // would prove nothing.
  ASSERT_NE(display->dump().find("ProgressView #spinner"), std::string::npos) << display->dump();
  EXPECT_EQ(services.bridge->credentials.calls(), std::vector<std::string>{"share-personal::item-mail"});

  // Capture starts once the action is under way, so the single entry checked below comes from Done
  // or from what follows it.
  oslog::ScopedCapture capture;
  act("press Done\n");
  EXPECT_EQ(context->outcome(), "cancelled ASExtensionErrorDomain 1");
  // The password arrives now, after the cancellation, and leaves the outcome as it was.
  act("advance 2\n");
  EXPECT_EQ(context->outcome(), "cancelled ASExtensionErrorDomain 1");
  ASSERT_EQ(capture.sink().entries().size(), 1u);
  EXPECT_EQ(capture.sink().entries()[0].message,
            "Dropped a second ending of the request (completion password): it had ended with cancellation "
            "ASExtensionErrorDomain 1");
  EXPECT_EQ(display->dump().find("ProgressView #spinner"), std::string::npos) << "the action ran to its end";
}

TEST_F(RequestEndsOnce, DonePressedUnderTheSpinnerOfAnAssertionCancelsAndTheLateAssertionIsDropped) {
  // Passkey 1 is also the one whose key ID shopCredentials() uses, so the listed passkey and the
  // fetched one match.
  services.bridge->loginItems.answer(samples::sampleLoginsWithShopPasskeys(1));
  services.bridge->credentials.answer(shopCredentials());
  controller->prepareCredentialListForServiceIdentifiers({{std::string(samples::kShopRelyingParty), Type::domain}},
                                                         samples::assertionParameters());
  // Choosing the login is enough to start the assertion; the password test needs a press of
  // Autofill as well.
  act("select #logins share-personal::item-shop\n");
  ASSERT_NE(display->dump().find("ProgressView #spinner"), std::string::npos) << display->dump();

  oslog::ScopedCapture capture;
  act("press Done\nadvance 2\n");
  EXPECT_EQ(context->outcome(), "cancelled ASExtensionErrorDomain 1");
  ASSERT_EQ(capture.sink().entries().size(), 1u);
  EXPECT_EQ(capture.sink().entries()[0].message,
            "Dropped a second ending of the request (completion passkeyAssertion): it had ended with cancellation "
            "ASExtensionErrorDomain 1");
  // The handler heard false at once: perform returned, the step ended and took its spinner.
  EXPECT_EQ(display->dump().find("ProgressView #spinner"), std::string::npos) << display->dump();
}

}  // namespace
}  // namespace KeltoAutoFill
