// Sheets, popovers and alerts: identity, dismissal, modality, alert buttons and their dump.
#include <gtest/gtest.h>

#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

using ui::testing::ScreenDriver;

// The sheets below use kind as the identity and payload as mere content, so a1 and a2 count as the
// same sheet while b3 is another.
struct Item {
  std::string kind;
  int payload = 0;
  bool operator==(const Item&) const = default;
};

// Shows a value passed in by the presenter next to a count held in the sheet's own state. The
// label therefore tells an updated sheet (new payload, old taps) from a replaced one (taps back at
// 0).
struct SheetContent {
  int payload = 0;
  ui::State<int> taps{0};
  ui::Environment environment{};
  auto properties() { return std::tie(taps, environment); }
  ui::Node body() const {
    return ui::VStack(ui::Text("payload " + std::to_string(payload) + " taps " + std::to_string(taps.get())),
                      ui::Button("Tap", [this] { taps.set(taps.get() + 1); }),
                      ui::Button("Close", [env = environment] { env.dismiss(); }));
  }
};

// One screen with a sheet, a popover and an alert. The alert's buttons write through log
// unchecked, so a test that presses them must set it first, to a vector that outlives the screen.
struct Presenter {
  ui::State<std::optional<Item>> item{};
  ui::State<bool> popover{false};
  ui::State<bool> alert{false};
  std::vector<std::string>* log = nullptr;
  auto properties() { return std::tie(item, popover, alert); }
  ui::Node body() const {
    // The alert's actions capture this copy of the pointer, so they do not depend on the view
    // value that made them.
    auto* out = log;
    return ui::VStack(
        ui::Button("Show a1", [this] { item.set(Item{"a", 1}); }),
        ui::Button("Show a2", [this] { item.set(Item{"a", 2}); }),
        ui::Button("Show b3", [this] { item.set(Item{"b", 3}); }),
        ui::Button("Pop", [this] { popover.set(true); }).popover(popover.binding(), [] {
          return ui::Text("In the popover");
        }),
        ui::Button("Ask", [this] { alert.set(true); })
            .alert("Confirm autofill", alert.binding(),
                   [out] {
                     return std::vector<ui::AlertButton>{
                         {"Autofill", ui::ButtonRole::none, [out] { out->push_back("autofill"); }},
                         {"Cancel", ui::ButtonRole::cancel, [out] { out->push_back("cancel"); }}};
                   },
                   [] { return std::optional<std::string>("Do you want to autofill?"); }),
        ui::Text("item " + (item.get() ? item.get()->kind : std::string("none"))))
        .sheet<Item>(item.binding(), [](const Item& i) { return i.kind; },
                     [](const Item& i) { return ui::Node(SheetContent{i.payload}); });
  }
};

TEST(Sheet, InputReachesOnlyTheSheetAndOutsideDismissalWritesNone) {
  ScreenDriver screen(Presenter{});
  screen.press("Show a1");
  screen.press("Tap");
  EXPECT_TRUE(screen.exists("payload 1 taps 1"));
  // Goes to the display directly to get the refusal back as a result whose error text can be
  // compared.
  auto refused = screen.display().press("Show a2");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Show a2 is under a sheet");
  screen.dismiss();
  EXPECT_TRUE(screen.exists("item none")) << screen.dump();
  // The item equals the first one, identity included; the count is still 0 because the earlier
  // sheet had left the tree and its state with it.
  screen.press("Show a1");
  EXPECT_TRUE(screen.exists("payload 1 taps 0")) << "a new sheet starts afresh";
}

// Starts with an item set, so the sheet is up from the beginning. The buttons that swap the item
// sit inside the sheet, because a press on the view under it would be refused.
struct Swapper {
  ui::State<std::optional<Item>> item{Item{"a", 1}};
  auto properties() { return std::tie(item); }
  ui::Node body() const {
    auto binding = item.binding();
    return ui::Text("root").sheet<Item>(item.binding(), [](const Item& i) { return i.kind; },
                                          [binding](const Item& i) {
                                            return ui::VStack(ui::Node(SheetContent{i.payload}),
                                                              ui::Button("To a2", [binding] { binding.set(Item{"a", 2}); }),
                                                              ui::Button("To b3", [binding] { binding.set(Item{"b", 3}); }));
                                          });
  }
};

TEST(Sheet, ItemIdentityDecidesWhetherTheSheetKeepsItsState) {
  ScreenDriver screen(Swapper{});
  screen.press("Tap");
  screen.press("To a2");
  EXPECT_TRUE(screen.exists("payload 2 taps 1")) << screen.dump();  // updated, state kept
  screen.press("To b3");
  EXPECT_TRUE(screen.exists("payload 3 taps 0")) << screen.dump();  // replaced, state new
  screen.press("Close");                                            // the environment's dismiss
  // Comparing the whole dump shows that the sheet is gone and the root is left as it was.
  EXPECT_EQ(screen.dump(), "Text \"root\"\n");
}

// The log is declared before the screen and so is destroyed after it, which keeps the pointer in
// the actions valid.
TEST(Alert, ButtonsInOrderWithRolesEachRunningItsActionThenClosing) {
  std::vector<std::string> log;
  Presenter presenter;
  presenter.log = &log;
  ScreenDriver screen(presenter);
  screen.press("Ask");
  const std::string dump = screen.dump();
  // The indentation is part of the check: the alert follows its button as a sibling, with the
  // message first and then the buttons in the order the builder returned them.
  EXPECT_NE(dump.find("  Button \"Ask\"\n  Alert \"Confirm autofill\"\n    Text \"Do you want to autofill?\"\n"
                      "    Button \"Autofill\"\n    Button \"Cancel\" role=cancel\n"),
            std::string::npos)
      << dump;
  screen.press("Autofill");
  // The action itself just logs; nothing in it touches the binding, so the closing checked next
  // comes from the alert.
  EXPECT_EQ(log, std::vector<std::string>{"autofill"});
  EXPECT_EQ(screen.dump().find("Alert"), std::string::npos);
  screen.press("Ask");
  screen.dismiss();  // from outside: the cancel-role button
  EXPECT_EQ(log, (std::vector<std::string>{"autofill", "cancel"}));
  EXPECT_EQ(screen.dump().find("Alert"), std::string::npos);
}

// The button has an empty action, so clearing the value depends on the alert writing false when it
// closes: "login" becomes none and the text falls back to "cleared".
TEST(Alert, ClosingClearsAnOptionalBehindABooleanBinding) {
  struct Optional {
    ui::State<std::optional<std::string>> selected{std::string("login")};
    auto properties() { return std::tie(selected); }
    ui::Node body() const {
      auto s = selected.binding();
      // Reads whether a value is there; writing false clears it, as Binding(bindingOptional:) does.
      ui::Binding<bool> shown([s] { return s.get().has_value(); }, [s](bool v) {
        if (!v) s.set(std::nullopt);
      });
      return ui::Text(selected.get().value_or("cleared")).alert("Associate URL?", shown, [] {
        return std::vector<ui::AlertButton>{{"Just autofill", ui::ButtonRole::none, {}}};
      });
    }
  };
  ScreenDriver screen(Optional{});
  screen.press("Just autofill");
  EXPECT_EQ(screen.dump(), "Text \"cleared\"\n");
}

TEST(Popover, IsNotModalAndAPressOutsideDismissesIt) {
  std::vector<std::string> log;
  Presenter presenter;
  presenter.log = &log;
  ScreenDriver screen(presenter);
  screen.press("Pop");
  EXPECT_NE(screen.dump().find("  Button \"Pop\"\n  Popover\n    Text \"In the popover\"\n"), std::string::npos)
      << screen.dump();
  screen.press("Ask");  // outside the popover: it closes, the press goes through
  const std::string dump = screen.dump();
  EXPECT_EQ(dump.find("Popover"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Alert"), std::string::npos) << dump;
  // Closes the alert before the popover is opened again. Cancel writes to the log, which is why
  // the log is set here although its content is not checked.
  screen.press("Cancel");
  screen.press("Pop");
  screen.dismiss();  // from outside: writes false
  EXPECT_EQ(screen.dump().find("Popover"), std::string::npos);
}

}  // namespace
