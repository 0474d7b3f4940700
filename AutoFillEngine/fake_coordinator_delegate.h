#pragma once

// A coordinator delegate for tests: it records every operation the coordinator calls, hosts the
// embedded screens in a window shown by a UI-layer display (on the test's io_context and clock),
// and keeps the error alert's close action for the test to run.
//
//   FakeCoordinatorDelegate delegate(io, clock);
//   ... delegate.calls  // {"removeLastChild", "embed", "setLastChild", "showSpinner", ...}
//   delegate.closeAlert();

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AutoFillEngine/autofill_coordinator.h"
#include "platform/appkit/view_controller.h"
#include "platform/appkit/window.h"
#include "platform/dispatch/clock.h"
#include "platform/foundation/localized_error.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/action_script.h"
#include "platform/ui/display.h"
#include "platform/ui/hosting_controller.h"

namespace AutoFillEngine::testing {

class FakeCoordinatorDelegate final : public AutoFillCoordinatorDelegate<appkit::NSViewController> {
 public:
  struct Alert {
    std::string title;
    std::string text;
    std::string button;
    std::function<void()> onClose;
  };

  FakeCoordinatorDelegate(asio::io_context& io, dispatch::Clock& clock,
                          std::shared_ptr<foundation::UserDefaults> defaults = foundation::UserDefaults::inMemory())
      : window_(std::make_shared<appkit::NSWindow>(appkit::NSSize{770, 500})),
        root_(std::make_shared<appkit::NSViewController>()) {
    window_->setContentViewController(root_);
    display_ = std::make_unique<ui::Display>(window_, ui::Display::Options{io.get_executor(), &clock, defaults, {}});
    runner_ = std::make_unique<ui::ActionRunner>(*display_, io, clock);
  }

  void removeLastChild() override {
    calls.push_back("removeLastChild");
    if (!last_) return;
    last_->view()->removeFromSuperview();
    last_->removeFromParent();
  }
  std::shared_ptr<appkit::NSViewController> embed(ui::Node rootView) override {
    calls.push_back("embed");
    auto hosting = std::make_shared<ui::NSHostingController>(std::move(rootView));
    root_->addChild(hosting);
    root_->view()->addSubview(hosting->view());
    return hosting;
  }
  void setLastChild(std::shared_ptr<appkit::NSViewController> child) override {
    calls.push_back("setLastChild");
    last_ = std::move(child);
  }
  void presentErrorAlert(std::string title, std::exception_ptr error, std::string buttonTitle,
                         std::function<void()> onClose) override {
    calls.push_back("presentErrorAlert");
    alert = Alert{std::move(title), foundation::localizedDescription(error), std::move(buttonTitle), std::move(onClose)};
    alerts.push_back(alert->title + ": " + alert->text + " [" + alert->button + "]");
  }
  void presentAlert(std::string, std::string, std::string, std::function<void()>, std::string,
                    std::function<void()>) override {
    calls.push_back("presentAlert");
  }
  void showSpinner() override {
    calls.push_back("showSpinner");
    ++spinners;
  }
  void hideSpinner() override {
    calls.push_back("hideSpinner");
    --spinners;
  }

  // Runs the alert's close action ("Cancel"), once.
  void closeAlert() {
    ASSERT_TRUE(alert.has_value()) << "no alert is shown";
    auto onClose = std::move(alert->onClose);
    alert.reset();
    onClose();
  }

  ui::Display& display() { return *display_; }
  ui::ActionRunner& runner() { return *runner_; }
  std::string dump() {
    runner_->settle();
    return display_->dump();
  }

  std::vector<std::string> calls;
  std::optional<Alert> alert;      // the one shown now
  std::vector<std::string> alerts;  // every one shown: "title: text [button]"
  int spinners = 0;  // shown minus hidden

 private:
  std::shared_ptr<appkit::NSWindow> window_;
  std::shared_ptr<appkit::NSViewController> root_;
  std::shared_ptr<appkit::NSViewController> last_;
  std::unique_ptr<ui::Display> display_;
  std::unique_ptr<ui::ActionRunner> runner_;
};

}  // namespace AutoFillEngine::testing
