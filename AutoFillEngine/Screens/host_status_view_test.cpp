/*
 * Tests the host status screen and its query loop on a clock the tests move by hand. The fixture
 * stages the view; show() starts its task, hide() takes it away, and advance() passes the 2-second
 * pauses without real waiting. Answers are given to the bridge before show(), because the first
 * query goes out at once. The tests then count queries, read the texts and press the buttons; a
 * last one compares status values without a screen.
 */
#include "AutoFillEngine/Screens/host_status_view.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/screen_test_support.h"
#include "platform/foundation/ns_error.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using namespace std::chrono_literals;
using testing::FakeHostAppBridge;
using ui::testing::ScreenDriver;

// The width is the 450 points that body() gives its frame.
constexpr appkit::NSSize kSize{450, 160};

// `text` becomes the localised description, which is both what the screen shows and what two error
// statuses are compared by.
foundation::NSError failure(std::string text) {
  return foundation::NSError("NSCocoaErrorDomain", 4101, {{std::string(foundation::NSLocalizedDescriptionKey), std::move(text)}});
}

// A host status screen on a stage, its bridge timed by the driver's clock.
class HostStatusTest : public ::testing::Test {
 protected:
  // The builder reads members declared after `screen`, such as `bridge`, so it must not run before
  // this constructor is done.
  HostStatusTest()
      : screen(testing::Staged{stage,
                               [this] {
                                 return ui::Node(HostStatusView{
                                     .openHostApp = services.openHostApp(),
                                     .hostAppBridge = bridge,
                                     .onUnlocked = [this](const HostAppState& s) { unlocked.push_back(s); },
                                     .onClose = [this] { ++closed; }});
                               }},
               {.size = kSize}),
        bridge(std::make_shared<FakeHostAppBridge>(screen.clock())) {}

  // When this returns the first query has been made, and an answer without delay is already on the
  // screen.
  void show() {
    stage->shown.set(true);
    screen.run();
  }
  // Running the screen after the change lets the cancelled task finish before the test goes on.
  void hide() {
    stage->shown.set(false);
    screen.run();
  }

  // The order of these members matters: `services` sets up the containers that openHostApp()
  // resolves from, and `bridge` needs the clock of a `screen` that already exists.
  testing::FakeScreenServices services;
  std::shared_ptr<testing::Stage> stage = std::make_shared<testing::Stage>();
  ScreenDriver screen;
  // Not the bridge in `services`, which is made before the screen and so runs on the system clock;
  // the view is given this one directly.
  std::shared_ptr<FakeHostAppBridge> bridge;
  std::vector<HostAppState> unlocked;
  int closed = 0;
};

TEST_F(HostStatusTest, AHostUnlockedAtOnceIsHandedOnAfterOneQuery) {
  // The delay keeps the first query open long enough to see the progress view.
  bridge->hostState.setDelay(1s);
  // The flags are isRunning, isUnlocked and passkeysDisabled, in that order.
  bridge->hostState.answer({true, true, true});
  show();
  EXPECT_TRUE(screen.dump().starts_with("VStack\n  ProgressView\n")) << screen.dump();
  screen.advance(1s);
  ASSERT_EQ(unlocked.size(), 1u);
  EXPECT_TRUE(unlocked[0].isRunning && unlocked[0].isUnlocked && unlocked[0].passkeysDisabled);
  // Ten seconds would hold several more queries if the loop had gone on.
  screen.advance(10s);
  EXPECT_EQ(bridge->hostState.count(), 1u);
  EXPECT_EQ(unlocked.size(), 1u);
  EXPECT_EQ(screen.clock().pendingCount(), 0u) << "no pause after the unlock";
  EXPECT_TRUE(screen.exists("Close")) << "the screen stays until its creator replaces it";
}

TEST_F(HostStatusTest, EachAnswerSetsTheStatusAndTheNextQueryComesTwoSecondsLater) {
  struct Step {
    std::optional<HostAppState> answer;
    const char* error;  // else
    const char* shows;
  };
  // The second step has a host that is unlocked but not running: the loop tests isRunning first,
  // so it shows the same text as the first.
  const Step kSteps[] = {
      {HostAppState{false, false, false}, nullptr, "Please open Murvane Kelto to use Murvane Kelto AutoFill extension."},
      {HostAppState{false, true, false}, nullptr, "Please open Murvane Kelto to use Murvane Kelto AutoFill extension."},
      {std::nullopt, "The connection went away.", "The connection went away."},
      {HostAppState{true, false, false}, nullptr, "Please unlock Murvane Kelto to use Murvane Kelto AutoFill extension."},
      {std::nullopt, "Another failure.", "Another failure."},  // an error is replaced by the next answer
      {HostAppState{true, false, false}, nullptr, "Please unlock Murvane Kelto to use Murvane Kelto AutoFill extension."},
  };
  for (const auto& step : kSteps) {
    if (step.answer) {
      bridge->hostState.answer(*step.answer);
    } else {
      bridge->hostState.fail(failure(step.error));
    }
  }
  // The seventh answer, asked for 12 seconds after the start, ends the loop.
  bridge->hostState.answer({true, true, false});
  show();
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    EXPECT_EQ(bridge->hostState.count(), i + 1);
    EXPECT_TRUE(screen.exists(kSteps[i].shows)) << i << "\n" << screen.dump();
    // 1999 ms and then 1 ms pin the pause to exactly 2 seconds: answers come without delay, so
    // query i, counted from 0, is made at 2 × i seconds.
    screen.advance(1999ms);
    EXPECT_EQ(bridge->hostState.count(), i + 1) << i << ": not before 2 seconds";
    screen.advance(1ms);
  }
  EXPECT_EQ(unlocked.size(), 1u);
  EXPECT_FALSE(unlocked[0].passkeysDisabled);
}

TEST_F(HostStatusTest, NoQueryAfterTheScreenGoesAwayInAPause) {
  bridge->hostState.answer({true, false, false});
  show();
  // Halfway through the pause, so the next query would be due 1 second after the screen is hidden.
  screen.advance(1s);
  hide();
  screen.advance(10s);
  EXPECT_EQ(bridge->hostState.count(), 1u);
  EXPECT_EQ(screen.clock().pendingCount(), 0u) << "the pause ended early";
  EXPECT_TRUE(unlocked.empty());
}

TEST_F(HostStatusTest, CloseWhileCheckingCallsOnCloseAndTheLoopGoesOn) {
  bridge->hostState.setDelay(1s);
  bridge->hostState.answer({true, false, false});
  show();
  screen.press("Close");
  // The screen does not close itself, so a second press reaches onClose again.
  screen.press("Close");
  EXPECT_EQ(closed, 2);
  screen.advance(1s);
  EXPECT_TRUE(screen.exists("Please unlock Murvane Kelto to use Murvane Kelto AutoFill extension."));
  // The first answer came at 1 second and the pause ends at 3, when the second query starts; now,
  // at 4 seconds, a third is not yet due.
  screen.advance(3s);
  EXPECT_EQ(bridge->hostState.count(), 2u) << "still asking until the screen goes away";
}

// The use case is the real one over the recording workspace, so the press leaves a URL to check
// and starts nothing.
TEST_F(HostStatusTest, OpenAsksTheWorkspaceAndChangesNothingElse) {
  bridge->hostState.answer({false, false, false});
  show();
  screen.press("Open Murvane Kelto");
  ASSERT_EQ(services.openedURLs().size(), 1u);
  EXPECT_EQ(services.openedURLs()[0].absoluteString(), "murvanekelto://");
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(unlocked.empty());
  EXPECT_TRUE(screen.exists("Please open Murvane Kelto to use Murvane Kelto AutoFill extension."));
}

TEST_F(HostStatusTest, GoldenDumps) {
  struct Case {
    const char* name;
    std::optional<HostAppState> answer;
  };
  const Case kCases[] = {{"host_status_not_running", HostAppState{false, false, false}},
                         {"host_status_locked", HostAppState{true, false, false}},
                         {"host_status_error", std::nullopt}};
  // With the delay, the dump is taken while the query is still open; hide() then cancels it before
  // the other cases run.
  bridge->hostState.setDelay(1s);
  bridge->hostState.answer({false, false, false});
  show();
  testing::expectGolden("host_status_checking", screen.dump(true));
  hide();
  for (const auto& c : kCases) {
    // Drops what was set for the showing before, so that this case's own answer is the one the
    // next query gets; without a delay it is drawn by the time show() returns.
    bridge->hostState.clear();
    bridge->hostState.setDelay({});
    if (c.answer) {
      bridge->hostState.answer(*c.answer);
    } else {
      bridge->hostState.fail(failure("The connection to the service was lost."));
    }
    show();
    testing::expectGolden(c.name, screen.dump(true));
    hide();
  }
}

TEST(HostStatus, EqualByCaseAndErrorsByTheirDescription) {
  using Status = HostStatusView::Status;
  // Each call makes a new exception object, so equal results below come from the text and not from
  // a shared pointer.
  auto error = [](const char* text) { return Status::error(std::make_exception_ptr(failure(text))); };
  struct Case {
    Status a, b;
    bool equal;
  };
  const Case kCases[] = {
      {Status::checking(), Status::checking(), true},
      {Status::locked(), Status::notRunning(), false},
      {error("Lost."), error("Lost."), true},  // two errors, one text: nothing animates
      {error("Lost."), error("Gone."), false},
      {error("Lost."), Status::checking(), false},
      {Status::error(std::make_exception_ptr(AutoFillError::xpcProtocolCastFailed())),
       Status::error(std::make_exception_ptr(AutoFillError::xpcProtocolCastFailed())), true},
  };
  for (std::size_t i = 0; i < std::size(kCases); ++i) EXPECT_EQ(kCases[i].a == kCases[i].b, kCases[i].equal) << i;
}

}  // namespace
}  // namespace AutoFillEngine
