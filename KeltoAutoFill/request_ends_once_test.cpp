// The principal with the real screens, in a window on a display: the login list stays live under
// the spinner of a chosen action, so "Done" pressed there starts a second action. The request
// still ends once: the cancellation passes, the late completion is dropped with its line and its
// handler hears false, so the action's `perform` returns.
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
  // Input for a passkey that does not exist yet: no credential ID, and {4, 5, 6} as the user
  // handle.
  auto identity = std::make_shared<AS::ASPasskeyCredentialIdentity>(std::string(samples::kShopRelyingParty), "ada.lovelace",
                                                                   AS::Bytes{}, AS::Bytes{4, 5, 6}, std::nullopt);
  AS::ASPasskeyCredentialRequest request(identity, AS::Bytes(32, 1), "preferred", {-7}, std::nullopt,
                                         AS::ASCredentialRequestType::passkeyRegistration);
  auto created = AutoFillEngine::CreatePasskey().execute(request);
  // Pairs the sample's key ID with the newly made passkey, so the login offered in the list and
  // the credentials fetched for it agree.
  return {"correct horse battery staple", "",
          {{samples::shopPasskey(1).keyId, std::string(samples::kShopRelyingParty), "ada.lovelace",
            encoding::base64_encode(*created.userHandle), encoding::base64_encode(created.credentialId),
            encoding::base64_encode(created.passkey)}}};
}

class RequestEndsOnce : public ::testing::Test {
 protected:
  // The host is unlocked from the start, so the list comes up with no wait. The 2 s delay on the
  // manual clock holds the chosen action open until a script advances the time.
  RequestEndsOnce() : services(clock) {
    services.bridge->hostState.answer({true, true, false});
    services.bridge->credentials.setDelay(std::chrono::seconds(2));
    // The fixture makes no call to view() itself: placing the controller in the window loads the
    // view, which sets the coordinator's delegate before a test calls an entry.
    window->setContentViewController(controller);
    display = std::make_unique<ui::Display>(window, ui::Display::Options{io.get_executor(), &clock, {}, {}});
    runner = std::make_unique<ui::ActionRunner>(*display, io, clock);
  }
  // Lets go of the display, the window's content and the controller, then runs `io` until it has
  // no work, while `services`, `clock` and `context` still exist for the handlers that are left.
  ~RequestEndsOnce() override {
    display.reset();
    window->setContentViewController(nullptr);
    controller.reset();
    io.run();
  }

  void act(std::string_view script) {
    std::ostringstream out;
    auto ran = runner->run(script, out);
    // On failure the script's own output joins the message. The macro leaves act() but not the
    // calling test.
    ASSERT_TRUE(ran) << ran.error().message() << out.str();
  }

  // `io` and `clock` come first so that they outlive the members that refer to them.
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

TEST_F(RequestEndsOnce, DonePressedUnderTheSpinnerOfAPasswordCancelsAndTheLatePasswordIsDropped) {
  services.bridge->loginItems.answer(samples::sampleLogins());
  services.bridge->credentials.answer(shopCredentials());
  controller->prepareCredentialListForServiceIdentifiers({{std::string(samples::kMailUrl), Type::URL}});
  // A password takes two steps, selecting the login and pressing Autofill. After them the fetch is
  // pending and the list can still be used.
  act("select #logins share-personal::item-mail\npress Autofill\n");
  ASSERT_NE(display->dump().find("ProgressView #spinner"), std::string::npos) << display->dump();
  EXPECT_EQ(services.bridge->credentials.calls(), std::vector<std::string>{"share-personal::item-mail"});

  // Starts here so that lines logged while the list opened and the action began are not counted.
  oslog::ScopedCapture capture;
  act("press Done\n");
  // The cancellation takes effect with the clock standing still; the password is still 2 s away.
  EXPECT_EQ(context->outcome(), "cancelled ASExtensionErrorDomain 1");
  act("advance 2\n");
  EXPECT_EQ(context->outcome(), "cancelled ASExtensionErrorDomain 1");
  ASSERT_EQ(capture.sink().entries().size(), 1u);
  EXPECT_EQ(capture.sink().entries()[0].message,
            "Dropped a second ending of the request (completion password): it had ended with cancellation "
            "ASExtensionErrorDomain 1");
  // The spinner has gone, so the dropped completion did not leave the action waiting.
  EXPECT_EQ(display->dump().find("ProgressView #spinner"), std::string::npos) << "the action ran to its end";
}

TEST_F(RequestEndsOnce, DonePressedUnderTheSpinnerOfAnAssertionCancelsAndTheLateAssertionIsDropped) {
  services.bridge->loginItems.answer(samples::sampleLoginsWithShopPasskeys(1));
  services.bridge->credentials.answer(shopCredentials());
  // Passing request parameters along with the relying party's domain makes this a passkey request,
  // so the chosen login is answered with an assertion and not a password.
  controller->prepareCredentialListForServiceIdentifiers({{std::string(samples::kShopRelyingParty), Type::domain}},
                                                         samples::assertionParameters());
  act("select #logins share-personal::item-shop\n");
  ASSERT_NE(display->dump().find("ProgressView #spinner"), std::string::npos) << display->dump();

  oslog::ScopedCapture capture;
  // The credentials have not arrived when Done is pressed. Advancing 2 s brings them, the
  // assertion is made, and its completion is the second ending that gets dropped.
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
