/*
 * Runs the alias sheet in a screen driver and checks what the user sees, what the model holds and
 * what the confirm callback receives. The tests build the sheet with show(), step the time around
 * the 500 ms load, and reach controls by their text or by "#" and an identifier. The model, the
 * host and the confirmed choices are fixture members, so a test can read them beside the screen or
 * force a state on the model directly.
 */
#include "AutoFillEngine/Screens/alias_generator.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/Screens/creation_test_support.h"
#include "platform/ui/testing/screen_driver.h"

namespace AutoFillEngine {
namespace {

using namespace std::chrono_literals;

constexpr appkit::NSSize kWindow{560, 560};

class AliasGeneratorTest : public testing::CreationTest {
 protected:
  // The sheet over a new model with `prefix`, presented by a host so that closing shows.
  std::unique_ptr<ui::testing::ScreenDriver> show(std::string prefix) {
    // Each call makes a new model, while `confirmed` and `host` carry over. Within one test the
    // choices therefore add up over several sheets, and `host->shown` must be set back to true
    // after a sheet has closed. The assignment comes before the driver because the closure below
    // hands the member to the sheet.
    model = std::make_shared<AliasGeneratorViewModel>(std::move(prefix));
    return std::make_unique<ui::testing::ScreenDriver>(
        ui::Node(testing::SheetHost{host, [this] {
                                      return ui::Node(AliasGenerator(
                                          model, [this](AliasCreationInfo info) { confirmed.push_back(info); }));
                                    }}),
        ui::testing::ScreenDriver::Options{.size = kWindow});
  }
  std::vector<std::string> forwardsTo() const {
    std::vector<std::string> out;
    for (const auto& m : *model->selectedMailboxes) out.push_back(m.email);
    return out;
  }

  std::shared_ptr<testing::SheetState> host = std::make_shared<testing::SheetState>();
  std::shared_ptr<AliasGeneratorViewModel> model;
  std::vector<AliasCreationInfo> confirmed;
};

TEST_F(AliasGeneratorTest, LoadingLookThenTheFirstSuffixAndMailboxAtHalfASecond) {
  auto screen = show("shop");
  EXPECT_TRUE(screen->find("Advanced options")->disabled);
  // Only a prefix error disables "Confirm", so it is enabled even while loading.
  EXPECT_FALSE(screen->find("Confirm")->disabled);
  testing::expectGolden("alias_generator_loading", screen->dump(true));

  screen->press("#forwardsTo");  // does nothing before the options are loaded
  EXPECT_EQ(screen->dump().find("Popover"), std::string::npos);
  // Still loading after 499 ms and loaded one millisecond later: together the two steps pin the
  // wait at exactly 500 ms.
  screen->advance(499ms);
  EXPECT_TRUE(model->state->isLoading());
  screen->advance(1ms);
  EXPECT_TRUE(screen->exists("shop@alias.example.com")) << screen->dump();
  EXPECT_TRUE(screen->exists("john.doe@example.com"));
  EXPECT_FALSE(screen->find("Advanced options")->disabled);
  testing::expectGolden("alias_generator_loaded", screen->dump(true));
}

TEST_F(AliasGeneratorTest, AdvancedOptionsValidateEveryKeystrokeAndStayOpen) {
  auto screen = show("shop");
  screen->advance(500ms);
  const int before = screen->find("#aliasGenerator")->bounds.height;
  screen->press("Advanced options");
  // The box takes the button's place, so its text is gone.
  EXPECT_FALSE(screen->exists("Advanced options"));
  EXPECT_GT(screen->find("#aliasGenerator")->bounds.height, before);  // 350 points at least, up from 200

  const std::string disallowed =
      "Prefix must contain only lowercase alphanumeric (a-z, 0-9), dot (.), hyphen (-) & underscore (_)";
  struct Step {
    const char* name;
    std::function<void()> act;
    std::string preview;
    std::optional<std::string> error;
  };
  auto& s = *screen;
  // The steps build on each other: each one starts from the text the step before it left in the
  // field. The last one changes only the suffix, so the error for "a." has to stay, since
  // validation looks at the prefix alone.
  const Step kSteps[] = {
      {"an upper-case letter", [&] { s.type("Enter a prefix", "X"); }, "shopX@alias.example.com", disallowed},
      {"deleted again", [&] { s.key("Backspace"); }, "shop@alias.example.com", std::nullopt},
      {"emptied", [&] { s.clear("Enter a prefix"); }, "@alias.example.com", "Prefix can not be empty"},
      {"a dot last", [&] { s.type("Enter a prefix", "a."); }, "a.@alias.example.com",
       "Alias can not contain 2 consecutive dots (..)"},
      {"another suffix", [&] { s.setValue("Suffix", "@custom.example.org"); }, "a.@custom.example.org",
       "Alias can not contain 2 consecutive dots (..)"},
  };
  for (const auto& step : kSteps) {
    step.act();
    EXPECT_TRUE(testing::showsText(*screen, step.preview)) << step.name << "\n" << screen->dump();
    // The button must be disabled in exactly the steps that expect an error.
    EXPECT_EQ(screen->find("Confirm")->disabled, step.error.has_value()) << step.name;
    if (step.error) {
      EXPECT_TRUE(screen->exists(*step.error)) << step.name << "\n" << screen->dump();
    }
  }
  testing::expectGolden("alias_generator_advanced_refused", screen->dump(true));
}

TEST_F(AliasGeneratorTest, MailboxClicksNeverEmptyTheSelection) {
  auto screen = show("shop");
  screen->advance(500ms);
  screen->press("#forwardsTo");
  ASSERT_TRUE(screen->exists("#mailboxes")) << screen->dump();
  const std::string one = "john.doe@example.com", two = "john.doe@example.net", three = "jane.roe@example.org";
  struct Click {
    int mailbox;
    std::vector<std::string> selected;
  };
  // Each entry is the id clicked and the selection expected after it, in click order. Mailbox 2 is
  // clicked after 3 and so comes last; mailbox 1, kept at first as the only one, can go at the end
  // because two others remain.
  const Click kClicks[] = {
      {1, {one}},  // the only one stays
      {3, {one, three}},
      {2, {one, three, two}},
      {1, {three, two}},
  };
  for (const auto& click : kClicks) {
    const std::string row = "#mailbox" + std::to_string(click.mailbox);
    // The popover is short: the rows beyond it are scrolled to, as a person would.
    if (!screen->exists(row)) screen->scroll("#mailboxes", 4);
    // Tried the other way too, because an earlier click may have left the list scrolled past this
    // row.
    if (!screen->exists(row)) screen->scroll("#mailboxes", -4);
    screen->press(row);
    EXPECT_EQ(forwardsTo(), click.selected) << click.mailbox;
  }
  testing::expectGolden("alias_generator_mailboxes", screen->dump(true));
  screen->dismiss();  // the popover, from outside
  // The sheet's own line lists the addresses in click order, 3 before 2, not in the order of the
  // options.
  EXPECT_TRUE(screen->exists("jane.roe@example.org, john.doe@example.net")) << screen->dump();
}

TEST_F(AliasGeneratorTest, ConfirmDeliversOnlyWithASuffixAMailboxAndNoErrorAndAlwaysCloses) {
  {
    // The block destroys this screen before the next show() replaces the model.
    auto screen = show("");
    screen->press("Confirm");  // still loading
    EXPECT_TRUE(confirmed.empty());
    EXPECT_FALSE(*host->shown);
  }
  {
    host->shown = true;
    auto screen = show("");
    screen->advance(500ms);
    EXPECT_TRUE(screen->exists("@alias.example.com"));  // the suffix alone
    EXPECT_FALSE(screen->find("Confirm")->disabled);     // the empty first prefix is not validated
    screen->press("Confirm");
    // Exactly one, because the press during loading in the block above added nothing.
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0].prefix, "");
    EXPECT_EQ(confirmed[0].suffix, sampleAliasOptions().suffixes[0]);
    EXPECT_EQ(confirmed[0].mailboxes, std::vector<AliasLinkedMailbox>{sampleAliasOptions().mailboxes[0]});
    EXPECT_FALSE(*host->shown);
  }
  {
    host->shown = true;
    auto screen = show("shop");
    screen->press("Cancel");
    // Still the one choice from the block before: "Cancel" delivers nothing.
    EXPECT_EQ(confirmed.size(), 1u);
    EXPECT_FALSE(*host->shown);
  }
}

TEST_F(AliasGeneratorTest, TheErrorStateOffersARetryAndConfirmOnlyCloses) {
  // A first load whose wait was cancelled (the model's own test makes one) leaves this state,
  // with nothing selected.
  auto error = [] {
    // Holds an exception_ptr, as the model's own error state does, so the sheet draws the real
    // failure view without a wait being cancelled.
    return AliasGeneratorState::error(
        std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::operation_canceled))));
  };
  {
    auto screen = show("shop");
    // Written before any time has passed, so the first load has not yet selected a suffix or a
    // mailbox.
    model->state = error();
    screen->run();
    EXPECT_TRUE(screen->exists("Retry")) << screen->dump();
    EXPECT_FALSE(screen->exists("Forwards to"));
    testing::expectGolden("alias_generator_error", screen->dump(true));
    screen->press("Retry");
    // The retry puts the model back to loading at the press, and the options follow 500 ms later.
    EXPECT_TRUE(model->state->isLoading());
    screen->advance(500ms);
    EXPECT_NE(model->state->options(), nullptr);
    EXPECT_TRUE(screen->exists("Forwards to"));
  }
  {
    auto screen = show("shop");
    model->state = error();
    screen->run();
    // With no prefix error the button is enabled, but with nothing selected the press can only
    // close the sheet.
    screen->press("Confirm");
    EXPECT_TRUE(confirmed.empty());
    EXPECT_FALSE(*host->shown);
  }
}

}  // namespace
}  // namespace AutoFillEngine
