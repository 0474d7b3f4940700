/*
 * Tests the view tree, controller tree, window layout and alert sheets. The first tests work on
 * bare objects, while the window tests go through a real display driven by a manual clock and an
 * action runner. Display work is queued, so they settle the runner before looking at its results.
 * Structure is compared as constraint descriptions or text dumps, which makes order part of what
 * is checked.
 */
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "platform/appkit/alert.h"
#include "platform/appkit/progress_indicator.h"
#include "platform/dispatch/clock.h"
#include "platform/ui/action_script.h"
#include "platform/ui/display.h"
#include "platform/ui/hosting_controller.h"

namespace appkit {
namespace {

std::shared_ptr<NSView> named(const char* name) {
  auto v = std::make_shared<NSView>();
  v->setIdentifier(name);
  return v;
}

// Keeps activation order, so the expected lists below check order as well as content.
std::vector<std::string> descriptions(const NSView& view) {
  std::vector<std::string> out;
  for (const auto& c : view.constraints()) out.push_back(c->description());
  return out;
}

TEST(ViewTree, SubviewsMoveBetweenParentsAndTakeTheirConstraintsAlong) {
  auto root = named("root");
  auto a = named("a");
  auto b = named("b");
  auto inner = named("inner");
  root->addSubview(a);
  root->addSubview(b);
  a->addSubview(inner);
  EXPECT_EQ(root->subviews(), (std::vector<std::shared_ptr<NSView>>{a, b}));
  EXPECT_EQ(inner->superview(), a);
  EXPECT_TRUE(inner->isDescendantOf(*root));
  EXPECT_FALSE(b->isDescendantOf(*a));

  // Each constraint is kept by the nearest common ancestor of its views.
  NSLayoutConstraint::activate({inner->topAnchor().constraintEqualTo(root->topAnchor()),
                                b->centerXAnchor().constraintEqualTo(root->centerXAnchor(), 4),
                                inner->leadingAnchor().constraintEqualTo(a->leadingAnchor(), -2),
                                a->widthAnchor().constraintGreaterThanOrEqualToConstant(450)});
  // Going by common ancestors, `inner` to `root` and `b` to `root` land on `root`. `inner` to `a`,
  // and the width of `a` alone, land on `a`.
  EXPECT_EQ(descriptions(*root), (std::vector<std::string>{"inner.top == root.top", "b.centerX == root.centerX + 4"}));
  EXPECT_EQ(descriptions(*a), (std::vector<std::string>{"inner.leading == a.leading - 2", "a.width >= 450"}));
  EXPECT_EQ(a->minimumWidth(), 450);

  // Moving `inner` under `b` drops every constraint that names it.
  b->addSubview(inner);
  // The move passes through removeFromSuperview(), which climbs from `a` to `root` and filters
  // both lists. Only constraints that don't involve `inner` remain.
  EXPECT_EQ(descriptions(*root), (std::vector<std::string>{"b.centerX == root.centerX + 4"}));
  EXPECT_EQ(descriptions(*a), (std::vector<std::string>{"a.width >= 450"}));
  EXPECT_EQ(a->subviews().size(), 0u);

  // Removing `b` drops the constraints of its subtree too; views without a common ancestor
  // cannot be related.
  auto loose = b->centerYAnchor().constraintEqualTo(inner->centerYAnchor());
  // Both items lie in the subtree of `b`, so `b` itself keeps this constraint.
  loose->setActive(true);
  b->removeFromSuperview();
  EXPECT_TRUE(root->constraints().empty());
  // Removal filters the lists above `b` and not its own, so a constraint wholly inside the
  // detached subtree stays active.
  EXPECT_EQ(descriptions(*b), (std::vector<std::string>{"b.centerY == inner.centerY"}));
  // `root` and `b` are now in separate trees, so no view could hold the constraint and activation
  // throws.
  EXPECT_THROW(root->topAnchor().constraintEqualTo(b->topAnchor())->setActive(true), std::logic_error);
  loose->setActive(false);
  EXPECT_TRUE(b->constraints().empty());
  b->removeFromSuperview();  // already out: nothing
}

TEST(ViewTree, AViewDrawsItsSubviewsOneOverTheOther) {
  auto root = std::make_shared<NSView>();
  EXPECT_TRUE(root->draw().isEmpty());
  auto spinner = std::make_shared<NSProgressIndicator>();
  spinner->setStyle(NSProgressIndicator::Style::spinning);
  root->addSubview(spinner);
  // A single subview's node is returned as it is, without a ZStack around it.
  EXPECT_EQ(root->draw().kind(), ui::Kind::progressView);
  root->addSubview(std::make_shared<NSProgressIndicator>());
  auto both = root->draw();
  ASSERT_EQ(both.kind(), ui::Kind::zstack);
  EXPECT_EQ(both.children().size(), 2u);
}

TEST(ViewControllers, ChildrenJoinAndLeaveTheirParent) {
  auto parent = std::make_shared<NSViewController>();
  auto other = std::make_shared<NSViewController>();
  auto child = std::make_shared<NSViewController>();
  parent->addChild(child);
  EXPECT_EQ(child->parent(), parent);
  // No explicit removal comes first: addChild() detaches the child from `parent` itself.
  other->addChild(child);
  EXPECT_TRUE(parent->children().empty());
  EXPECT_EQ(other->children().size(), 1u);
  child->removeFromParent();
  EXPECT_EQ(child->parent(), nullptr);
  EXPECT_TRUE(other->children().empty());
  // With no parent left, a second removal returns early and changes nothing.
  child->removeFromParent();
}

// A controller whose viewWillLayout activates one "width >= 450" constraint each pass.
class WideController : public NSViewController {
 public:
  // A new constraint is activated on each call, even when an equal one is already there. The
  // number of constraints on the view therefore matches the number of layout passes.
  void viewWillLayout() override {
    ++layouts;
    view()->widthAnchor().constraintGreaterThanOrEqualToConstant(450)->setActive(true);
  }
  int layouts = 0;
};

// A window on a display, with what is needed to run it. Member order matters: destruction runs in
// reverse, so the runner and display go before the window, clock and io context they were given.
struct Shown {
  asio::io_context io;
  dispatch::ManualClock clock;
  std::shared_ptr<NSWindow> window;
  std::unique_ptr<ui::Display> display;
  std::unique_ptr<ui::ActionRunner> runner;

  Shown(NSSize size, std::shared_ptr<NSViewController> content) : window(std::make_shared<NSWindow>(size)) {
    // The content is set before the display exists, so the first pass already has a controller to
    // lay out.
    window->setContentViewController(std::move(content));
    display = std::make_unique<ui::Display>(window, ui::Display::Options{io.get_executor(), &clock, {}, {}});
    runner = std::make_unique<ui::ActionRunner>(*display, io, clock);
    // Runs the first display pass, so a test starts with a window that has been laid out.
    runner->settle();
  }
  std::string dump() {
    runner->settle();
    return display->dump();
  }
};

TEST(WindowLayout, AtFirstDisplayAndEachResizeOnePassWidensToTheConstraints) {
  auto controller = std::make_shared<WideController>();
  Shown shown({300, 200}, controller);
  // The first pass calls viewWillLayout() once, and the constraint it adds widens 300 to 450 in
  // that same pass. Widening doesn't trigger a second layout.
  EXPECT_EQ(controller->layouts, 1);
  EXPECT_EQ(shown.window->contentSize(), (NSSize{450, 200}));
  EXPECT_EQ(shown.display->windowCells(), (ui::Size{56, 12}));

  shown.window->setContentSize({800, 240});
  shown.runner->settle();
  // 800 is already above the minimum of 450, so the pass runs but leaves the width alone.
  EXPECT_EQ(controller->layouts, 2);
  EXPECT_EQ(shown.window->contentSize(), (NSSize{800, 240}));
  shown.window->setContentSize({100, 240});
  shown.runner->settle();
  // 100 is below the minimum, so the width returns to 450 while the requested height of 240 stays.
  EXPECT_EQ(shown.window->contentSize(), (NSSize{450, 240}));
  // Identical constraints change nothing; the list grows by one a pass.
  EXPECT_EQ(descriptions(*controller->view()),
            (std::vector<std::string>{"?.width >= 450", "?.width >= 450", "?.width >= 450"}));
  // Forces a pass without a resize; the layout flag is clear, so the controller isn't called
  // again.
  shown.display->displayNow();
  EXPECT_EQ(controller->layouts, 3);  // no resize, no layout pass
}

// A content view that hosts a screen with one button, and reports its presses.
struct Screen {
  // Shared with the test, so presses made through the drawn button can be counted from outside.
  std::shared_ptr<int> presses;
  ui::Node body() const {
    auto p = presses;
    return ui::VStack(ui::Text("Logins"), ui::Button("Autofill", [p] { ++*p; }));
  }
};

class ScreenController : public NSViewController {
 public:
  explicit ScreenController(std::shared_ptr<int> presses) : presses_(std::move(presses)) {}
  // view() is usable here because the view is already set when this hook runs. The hosted
  // controller joins the controller tree and its view joins the view tree; addChild() does only
  // the first.
  void viewDidLoad() override {
    hosted = std::make_shared<ui::NSHostingController>(ui::Node(Screen{presses_}));
    addChild(hosted);
    view()->addSubview(hosted->view());
  }
  std::shared_ptr<ui::NSHostingController> hosted;

 private:
  std::shared_ptr<int> presses_;
};

TEST(AlertSheet, DrawsOverTheWindowAsAModalAlertThatOnlyItsButtonsEnd) {
  auto presses = std::make_shared<int>(0);
  auto controller = std::make_shared<ScreenController>(presses);
  Shown shown({450, 300}, controller);
  auto spinner = std::make_shared<NSProgressIndicator>();
  spinner->setStyle(NSProgressIndicator::Style::spinning);
  controller->view()->addSubview(spinner);
  // The screen comes first because viewDidLoad() added it while the window was being built; the
  // spinner was added afterwards and lies on top.
  EXPECT_EQ(shown.dump(), "ZStack\n  VStack\n    Text \"Logins\"\n    Button \"Autofill\"\n  ProgressView\n");
  // The spinner is not modal: the screen beneath takes input.
  EXPECT_TRUE(shown.display->press("Autofill"));
  EXPECT_EQ(*presses, 1);

  std::vector<NSModalResponse> responses;
  auto alert = std::make_shared<NSAlert>();
  alert->messageText = "An error occurred";
  alert->informativeText = "Item not found";
  alert->addButton("Retry");
  alert->addButton("Cancel");
  ASSERT_TRUE(alert->beginSheetModal(*shown.window, [&](NSModalResponse r) { responses.push_back(r); }));
  // One sheet is already attached, so this alert is refused. Its completion must not run, and
  // FAIL() would report it if it did.
  EXPECT_FALSE(std::make_shared<NSAlert>()->beginSheetModal(*shown.window, [](NSModalResponse) { FAIL(); }));
  // With a sheet attached, the window wraps its content in another ZStack, so the screen and
  // spinner sit one level deeper than in the first dump. The alert comes last, over both.
  EXPECT_EQ(shown.dump(),
            "ZStack\n"
            "  ZStack\n"
            "    VStack\n"
            "      Text \"Logins\"\n"
            "      Button \"Autofill\"\n"
            "    ProgressView\n"
            "  ZStack\n"
            "  Alert \"An error occurred\"\n"
            "    Text \"Item not found\"\n"
            "    Button \"Retry\"\n"
            "    Button \"Cancel\" role=cancel\n");
  // The same press succeeded before the alert; now it is refused and the count stays at 1.
  EXPECT_FALSE(shown.display->press("Autofill"));  // modal
  EXPECT_EQ(*presses, 1);
  EXPECT_TRUE(shown.display->press("Retry"));
  shown.runner->settle();
  // "Retry" was added first, so it answers with the first button's code, and the sheet is detached
  // afterwards.
  EXPECT_EQ(responses, std::vector<NSModalResponse>{NSAlertFirstButtonReturn});
  EXPECT_EQ(shown.window->attachedSheet(), nullptr);

  // Escape (a dismissal from outside) answers with the "Cancel" button; an alert without one
  // cannot be dismissed.
  auto second = std::make_shared<NSAlert>();
  second->addButton("Autofill");
  second->addButton("Cancel");
  second->beginSheetModal(*shown.window, [&](NSModalResponse r) { responses.push_back(r); });
  shown.runner->settle();
  EXPECT_TRUE(shown.display->dismiss());
  shown.runner->settle();
  // "Cancel" is the second button here, so dismissal reports the second code rather than a
  // separate cancel value.
  EXPECT_EQ(responses.back(), NSAlertSecondButtonReturn);
  auto third = std::make_shared<NSAlert>();
  third->beginSheetModal(*shown.window, [&](NSModalResponse r) { responses.push_back(r); });
  shown.runner->settle();
  // This alert was given no buttons, and it stays attached after the dismissal. It still offers
  // "OK", which is what ends it below.
  shown.display->dismiss();
  shown.runner->settle();
  EXPECT_NE(shown.window->attachedSheet(), nullptr);
  EXPECT_TRUE(shown.display->press("OK"));
  shown.runner->settle();
  // The three answers in order: "Retry" as first button gives 1000, "Cancel" as second gives 1001,
  // and the default "OK" gives 1000.
  EXPECT_EQ(responses, (std::vector<NSModalResponse>{1000, 1001, 1000}));
  // With the last sheet gone the extra ZStack goes too, and the dump equals the first one.
  EXPECT_EQ(shown.dump(), "ZStack\n  VStack\n    Text \"Logins\"\n    Button \"Autofill\"\n  ProgressView\n");
}

}  // namespace
}  // namespace appkit
