/*
 * Maintains the view tree and derives drawing, window lookup and minimum width from it. A parent
 * owns its subviews, which point back weakly, so lookups and redraw requests climb until some view
 * has a window set. Adding a view removes it from its old place first, which keeps it under at
 * most one superview.
 */
#include "platform/appkit/view.h"

#include <algorithm>

#include "platform/appkit/window.h"

namespace appkit {

NSView::~NSView() = default;

void NSView::setFrameSize(NSSize size) { frame_.size = size; }

NSWindow* NSView::window() const {
  if (window_) return window_;
  auto super = superview_.lock();
  return super ? super->window() : nullptr;
}

ui::Node NSView::draw() {
  if (subviews_.empty()) return {};
  if (subviews_.size() == 1) return subviews_.front()->draw();
  std::vector<ui::Node> layers;
  layers.reserve(subviews_.size());
  for (const auto& view : subviews_) layers.push_back(view->draw());
  return ui::ZStack(ui::ZStackOptions{}, std::move(layers));
}

void NSView::setNeedsDisplay() {
  if (auto* w = window()) w->setNeedsDisplay();
}

bool NSView::isDescendantOf(const NSView& view) const {
  for (const NSView* v = this; v;) {
    if (v == &view) return true;
    auto super = v->superview_.lock();
    v = super.get();
  }
  return false;
}

void NSView::addSubview(std::shared_ptr<NSView> view) {
  if (!view || view.get() == this) return;
  view->removeFromSuperview();
  // A view must itself be held by a shared_ptr before it takes subviews; otherwise this link is
  // empty and the child finds no superview.
  view->superview_ = weak_from_this();
  subviews_.push_back(std::move(view));
  setNeedsDisplay();
}

void NSView::removeFromSuperview() {
  auto super = superview_.lock();
  if (!super) return;
  auto self = shared_from_this();  // the superview may hold the last reference
  // Every view up the tree drops the constraints that name this view or a view inside it.
  auto refersHere = [this](const std::shared_ptr<NSLayoutConstraint>& c) {
    auto first = c->firstItem();
    auto second = c->secondItem();
    bool refers = (first && first->isDescendantOf(*this)) || (second && second->isDescendantOf(*this));
    if (refers) {
      // Callers may still hold the constraint, so its own state must agree with its having left
      // the list.
      c->active_ = false;
      c->holder_.reset();
    }
    return refers;
  };
  // The climb starts at the superview, so constraints kept by this view itself stay and travel
  // with it.
  for (auto v = super; v; v = v->superview()) std::erase_if(v->constraints_, refersHere);
  NSWindow* w = super->window();
  std::erase_if(super->subviews_, [this](const std::shared_ptr<NSView>& v) { return v.get() == this; });
  superview_.reset();
  if (w) w->setNeedsDisplay();
}

// The largest constant wins: 300 and 450 give 450, and a negative one leaves 0.
double NSView::minimumWidth() const {
  double width = 0;
  for (const auto& c : constraints_) {
    if (c->firstAttribute() == NSLayoutAttribute::width && c->relation() == NSLayoutRelation::greaterThanOrEqual &&
        c->secondAttribute() == NSLayoutAttribute::notAnAttribute && c->firstItem().get() == this) {
      width = std::max(width, c->constant());
    }
  }
  return width;
}

}  // namespace appkit
