#pragma once

// NSViewController: owns one view, made on first use, and the child controllers whose views it
// shows. Used on the main actor only.

#include <memory>
#include <vector>

#include "platform/appkit/view.h"

namespace appkit {

class NSViewController : public std::enable_shared_from_this<NSViewController> {
 public:
  NSViewController() = default;
  virtual ~NSViewController();
  NSViewController(const NSViewController&) = delete;
  NSViewController& operator=(const NSViewController&) = delete;

  // The controller's view; the first call loads it (loadView(), then viewDidLoad()).
  const std::shared_ptr<NSView>& view();
  bool isViewLoaded() const { return static_cast<bool>(view_); }

  // Makes the view; the default is a plain NSView. An override calls setView().
  virtual void loadView();
  // Called once, right after the view was loaded.
  virtual void viewDidLoad() {}
  // Called each time the view is about to be laid out.
  virtual void viewWillLayout() {}

  // --- child controllers ---
  const std::vector<std::shared_ptr<NSViewController>>& children() const { return children_; }
  std::shared_ptr<NSViewController> parent() const { return parent_.lock(); }
  // Makes `child` a child of this controller, taking it from its former parent first (its view
  // is placed by the caller).
  void addChild(std::shared_ptr<NSViewController> child);
  // Leaves the parent controller (the view stays where it is).
  void removeFromParent();

 protected:
  void setView(std::shared_ptr<NSView> view) { view_ = std::move(view); }

 private:
  std::shared_ptr<NSView> view_;
  std::weak_ptr<NSViewController> parent_;
  std::vector<std::shared_ptr<NSViewController>> children_;
};

}  // namespace appkit
