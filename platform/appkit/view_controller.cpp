/*
 * Loads a controller's view on demand and keeps the controller tree, where parents own children
 * and children refer back weakly.
 */
#include "platform/appkit/view_controller.h"

namespace appkit {

NSViewController::~NSViewController() = default;

const std::shared_ptr<NSView>& NSViewController::view() {
  if (!view_) {
    loadView();
    // Covers a loadView() override that set nothing. viewDidLoad() can then call view() without
    // loading again, since the view already exists.
    if (!view_) view_ = std::make_shared<NSView>();
    viewDidLoad();
  }
  return view_;
}

void NSViewController::loadView() { view_ = std::make_shared<NSView>(); }

void NSViewController::addChild(std::shared_ptr<NSViewController> child) {
  if (!child || child.get() == this) return;
  child->removeFromParent();
  child->parent_ = weak_from_this();
  children_.push_back(std::move(child));
}

void NSViewController::removeFromParent() {
  auto parent = parent_.lock();
  if (!parent) return;
  auto self = shared_from_this();  // the parent may hold the last reference
  std::erase_if(parent->children_, [this](const auto& c) { return c.get() == this; });
  parent_.reset();
}

}  // namespace appkit
