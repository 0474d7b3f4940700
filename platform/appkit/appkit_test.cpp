/*
 * Tests that a controller loads its view on first use and that the view knows its window just
 * while it is that window's content.
 */
#include <gtest/gtest.h>

#include "platform/appkit/window.h"

namespace appkit {
namespace {

class CountingController : public NSViewController {
 public:
  void loadView() override {
    ++loads;
    setView(std::make_shared<NSView>());
  }
  // Records that the view was already in place, after one load, when this hook ran.
  void viewDidLoad() override { didLoadAfterLoad = loads == 1 && isViewLoaded(); }
  int loads = 0;
  bool didLoadAfterLoad = false;
};

TEST(AppKit, ViewLoadsOnceAndJoinsItsWindow) {
  auto controller = std::make_shared<CountingController>();
  EXPECT_FALSE(controller->isViewLoaded());
  auto view = controller->view();
  EXPECT_EQ(controller->view(), view);
  EXPECT_EQ(controller->loads, 1);
  EXPECT_TRUE(controller->didLoadAfterLoad);
  EXPECT_EQ(view->window(), nullptr);
  {
    NSWindow window(NSSize{770, 500});
    window.setContentViewController(controller);
    EXPECT_EQ(window.contentView(), view);
    EXPECT_EQ(view->window(), &window);
    window.setContentViewController(nullptr);
    EXPECT_EQ(view->window(), nullptr);
    // Attached again so that the window's destruction, not a call, has to detach the view.
    window.setContentViewController(controller);
  }
  EXPECT_EQ(view->window(), nullptr);
}

}  // namespace
}  // namespace appkit
