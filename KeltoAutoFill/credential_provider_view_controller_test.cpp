/*
 * Runs the principal class against a recording extension context and plain-text screens, checking
 * how it links itself to its coordinator, hosts one child screen, and shows the spinner and
 * alerts. Each test builds its own Principal, whose controller, display and script runner share
 * one io_context and one manual clock. show() puts the controller in a window and makes the
 * display; tests that skip it take the paths without a window. dump() lets pending work settle and
 * then reads the display as text, so it has to come after show().
 */
#include "KeltoAutoFill/credential_provider_view_controller.h"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "AutoFillEngine/test_support.h"
#include "platform/authentication_services/recording_extension_context.h"
#include "platform/dispatch/clock.h"
#include "platform/ui/action_script.h"
#include "platform/ui/display.h"

namespace AutoFillEngine {
// The screens the coordinator would show: plain texts here (the principal is tested, not them).
ui::Node makeHostStatusScreen(std::shared_ptr<OpenHostAppUseCase>, std::shared_ptr<HostAppBridgeProtocol>,
                              std::function<void(HostAppState)>, std::function<void()>) {
  return ui::Text("host status");
}
// These definitions have external linkage, so the coordinator's calls link to them in this test
// program; linking the real screens as well would define the functions twice.
ui::Node makeLoginListScreen(std::function<void(LoginListResult)>) { return ui::Text("login list"); }
ui::Node makeConfigurationScreen(std::shared_ptr<OpenHostAppUseCase>, const foundation::Bundle&, std::function<void()>) {
  return ui::Text("configuration");
}
}  // namespace AutoFillEngine

namespace KeltoAutoFill {
namespace {

using AS::testing::RecordingExtensionContext;

// The initialiser matters for its effect: it registers the environment during static
// initialisation, ahead of the test run. GoogleTest takes ownership of the object, so nothing here
// deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AutoFillEngine::testing::EngineTestEnvironment);

// Keeps the order in which the view lists its constraints. The tests compare whole vectors, so a
// change in that order fails them.
std::vector<std::string> descriptions(const appkit::NSView& view) {
  std::vector<std::string> out;
  for (const auto& c : view.constraints()) out.push_back(c->description());
  return out;
}

struct Principal {
  // `io` and `clock` are declared first so that they are destroyed last: the members below refer
  // to them.
  asio::io_context io;
  dispatch::ManualClock clock;
  std::shared_ptr<RecordingExtensionContext> context = std::make_shared<RecordingExtensionContext>();
  std::shared_ptr<CredentialProviderViewController> controller =
      std::make_shared<CredentialProviderViewController>(context, io.get_executor());
  std::shared_ptr<appkit::NSWindow> window;
  std::unique_ptr<ui::Display> display;
  std::unique_ptr<ui::ActionRunner> runner;

  // Puts the view in a window of `width` points, shown on a display.
  void show(double width = 770) {
    window = std::make_shared<appkit::NSWindow>(appkit::NSSize{width, 300});
    window->setContentViewController(controller);
    display = std::make_unique<ui::Display>(window, ui::Display::Options{io.get_executor(), &clock, {}, {}});
    runner = std::make_unique<ui::ActionRunner>(*display, io, clock);
  }
  std::string dump() {
    runner->settle();
    return display->dump();
  }
  void screen(const char* text) {
    // embed() returns the new child and setLastChild() records it, which is how the next
    // removeLastChild() knows what to take away.
    controller->removeLastChild();
    controller->setLastChild(controller->embed(ui::Text(text)));
  }
};

TEST(CredentialProviderViewController, AnEntryBeforeTheViewLoadsFindsNoDelegate) {
  Principal p;
  p.context->expectOpen();
  // Asking for the coordinator makes it, but its delegate is set in viewDidLoad, which runs when
  // view() first loads the view.
  auto& coordinator = p.controller->coordinator();
  EXPECT_EQ(coordinator->delegate(), nullptr);
  p.controller->view();
  EXPECT_EQ(p.controller->coordinator(), coordinator);
  EXPECT_EQ(coordinator->delegate(), p.controller);

  Principal early;
  // With no delegate there is nowhere to put a screen, so the entry ends the request by itself.
  // Loading the view afterwards still links the two.
  early.controller->prepareInterfaceForExtensionConfiguration();
  EXPECT_EQ(early.context->outcome(), "cancelled AutoFillEngine.AutoFillError 9");
  early.controller->view();
  EXPECT_EQ(early.controller->coordinator()->delegate(), early.controller);
}

TEST(CredentialProviderViewController, OneScreenAtATimeFillsTheViewWithTheSpinnerOverIt) {
  Principal p;
  p.context->expectOpen();
  p.show();
  p.controller->removeLastChild();  // nothing shown yet: nothing happens
  EXPECT_EQ(p.dump(), "");
  p.screen("host status");
  p.screen("login list");
  EXPECT_EQ(p.dump(), "Text \"login list\"\n");
  EXPECT_EQ(p.controller->children().size(), 1u);

  p.controller->showSpinner();
  p.controller->showSpinner();
  // Two calls to showSpinner() leave one spinner, and a single hideSpinner() takes it away: the
  // calls are not counted.
  EXPECT_EQ(p.dump(), "ZStack\n  Text \"login list\"\n  ProgressView #spinner\n");
  p.controller->hideSpinner();
  EXPECT_EQ(p.dump(), "Text \"login list\"\n");
  EXPECT_EQ(p.controller->spinner(), nullptr);
  p.controller->hideSpinner();

  // The screen's four edges and the spinner's centre; the one layout pass's width.
  p.controller->showSpinner();
  // The width comes first because the first dump() laid the view out before a screen was embedded.
  // The constraints of the removed "host status" screen and of the earlier spinner went with their
  // views, so one set of each remains.
  EXPECT_EQ(descriptions(*p.controller->view()),
            (std::vector<std::string>{"view.width >= 450", "screen.top == view.top", "screen.leading == view.leading",
                                      "screen.bottom == view.bottom", "screen.trailing == view.trailing",
                                      "spinner.centerX == view.centerX", "spinner.centerY == view.centerY"}));
}

TEST(CredentialProviderViewController, NeverLaidOutNarrowerThan450Points) {
  Principal p;
  p.context->expectOpen();
  p.show(300);
  p.screen("configuration");
  p.dump();
  EXPECT_EQ(p.window->contentSize().width, 450);
  p.window->setContentSize({400, 300});
  p.dump();
  p.window->setContentSize({900, 300});
  p.dump();
  EXPECT_EQ(p.window->contentSize().width, 900);
  // The three dump() calls brought one layout pass each, and each pass added a width constraint.
  // They follow the edges here because the screen was embedded before the first pass.
  EXPECT_EQ(descriptions(*p.controller->view()),
            (std::vector<std::string>{"screen.top == view.top", "screen.leading == view.leading",
                                      "screen.bottom == view.bottom", "screen.trailing == view.trailing",
                                      "view.width >= 450", "view.width >= 450", "view.width >= 450"}));
}

TEST(CredentialProviderViewController, AlertsAreSheetsOnTheWindowAndRunAtOnceWithoutOne) {
  struct Case {
    const char* name;
    bool window;
    bool twoButtons;
    const char* press;  // the button pressed, if the alert shows
    // Left empty in a row with a window, it means that the dump is not compared.
    std::string dump;
    std::vector<std::string> ran;
  };
  const Case kCases[] = {
      {"error alert in a window", true, false, "Cancel",
       "ZStack\n  Text \"login list\"\n  ZStack\n  Alert \"An error occurred\"\n    Text \"Item not found for combined ID "
       "s::i\"\n    Button \"Cancel\" role=cancel\n",
       {"onClose"}},
      {"error alert without a window", false, false, nullptr, "", {"onClose"}},
      {"two buttons, the first", true, true, "Autofill",
       "ZStack\n  Text \"login list\"\n  ZStack\n  Alert \"Confirm autofill\"\n    Text \"Autofill?\"\n    Button "
       "\"Autofill\"\n    Button \"Cancel\" role=cancel\n",
       {"onPrimary"}},
      {"two buttons, the second", true, true, "Cancel", "", {"onSecondary"}},
      {"two buttons without a window", false, true, nullptr, "", {"onSecondary"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Principal p;
    p.context->expectOpen();
    if (c.window) p.show();
    p.controller->view();
    p.screen("login list");
    std::vector<std::string> ran;
    if (c.twoButtons) {
      p.controller->presentAlert("Confirm autofill", "Autofill?", "Autofill", [&] { ran.push_back("onPrimary"); },
                                 "Cancel", [&] { ran.push_back("onSecondary"); });
    } else {
      p.controller->presentErrorAlert("An error occurred",
                                      std::make_exception_ptr(AutoFillEngine::AutoFillError::itemNotFound("s::i")),
                                      "Cancel", [&] { ran.push_back("onClose"); });
    }
    if (c.window) {
      const std::string shown = p.dump();
      if (!c.dump.empty()) {
        EXPECT_EQ(shown, c.dump);
      }
      EXPECT_TRUE(ran.empty());
      EXPECT_TRUE(p.display->press(c.press));
      EXPECT_EQ(p.dump(), "Text \"login list\"\n");
    }
    // Rows without a window get here with no turn of `io` since the alert was asked for, so they
    // pass only if the action ran inside the call.
    EXPECT_EQ(ran, c.ran);
  }
}

}  // namespace
}  // namespace KeltoAutoFill
