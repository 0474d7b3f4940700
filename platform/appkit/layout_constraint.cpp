/*
 * Creates layout constraints from anchors, switches them on and off, and describes them as text.
 * An active constraint is stored in the nearest view that contains both its items; that view holds
 * it strongly, while the constraint points back to its views weakly, so no ownership cycle arises.
 * Activation needs the constraint to be owned by a shared_ptr and its views to share an ancestor
 * by then.
 */
#include "platform/appkit/layout_constraint.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/appkit/view.h"

namespace appkit {
namespace {

const char* attributeName(NSLayoutAttribute a) {
  switch (a) {
    case NSLayoutAttribute::notAnAttribute: return "";
    case NSLayoutAttribute::leading: return "leading";
    case NSLayoutAttribute::trailing: return "trailing";
    case NSLayoutAttribute::top: return "top";
    case NSLayoutAttribute::bottom: return "bottom";
    case NSLayoutAttribute::width: return "width";
    case NSLayoutAttribute::height: return "height";
    case NSLayoutAttribute::centerX: return "centerX";
    case NSLayoutAttribute::centerY: return "centerY";
  }
  return "?";
}

// %g drops trailing zeros, so 8.0 prints as "8"; it keeps six significant digits, which fits the
// buffer with room to spare.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// A view that is gone or has no identifier shows as "?", as in "?.width".
std::string item(const std::shared_ptr<NSView>& view, NSLayoutAttribute attribute) {
  std::string name = view && !view->identifier().empty() ? view->identifier() : "?";
  return name + "." + attributeName(attribute);
}

// The nearest view that `a` and `b` both lie in (or are).
std::shared_ptr<NSView> commonAncestor(const std::shared_ptr<NSView>& a, const std::shared_ptr<NSView>& b) {
  // Without a second view, as for a fixed width, the first view holds the constraint itself.
  if (!b) return a;
  // Climbs from `a` and stops at the first view that also contains `b`: for siblings their
  // superview, for a view and its own ancestor that ancestor. Separate trees give null.
  for (auto v = a; v; v = v->superview()) {
    if (b->isDescendantOf(*v)) return v;
  }
  return nullptr;
}

}  // namespace

NSLayoutConstraint::NSLayoutConstraint(std::weak_ptr<NSView> firstItem, NSLayoutAttribute firstAttribute,
                                       NSLayoutRelation relation, std::weak_ptr<NSView> secondItem,
                                       NSLayoutAttribute secondAttribute, double constant)
    : first_item_(std::move(firstItem)),
      first_attribute_(firstAttribute),
      relation_(relation),
      second_item_(std::move(secondItem)),
      second_attribute_(secondAttribute),
      constant_(constant) {}

void NSLayoutConstraint::setActive(bool active) {
  // Activating twice would otherwise store the constraint twice.
  if (active == active_) return;
  if (!active) {
    // The holder may already be destroyed, and its list with it; then there is nothing to remove.
    if (auto holder = holder_.lock()) std::erase(holder->constraints_, shared_from_this());
    holder_.reset();
    active_ = false;
    return;
  }
  auto holder = commonAncestor(firstItem(), secondItem());
  // Thrown before anything is changed, so the constraint stays inactive and can be activated once
  // the views are joined.
  if (!holder) throw std::logic_error("a constraint between views without a common ancestor: " + description());
  holder->constraints_.push_back(shared_from_this());
  holder_ = holder;
  active_ = true;
}

// Works in order; if one constraint throws, those before it stay active.
void NSLayoutConstraint::activate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
  for (const auto& c : constraints) c->setActive(true);
}

void NSLayoutConstraint::deactivate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints) {
  for (const auto& c : constraints) c->setActive(false);
}

std::string NSLayoutConstraint::description() const {
  // Indexed by the relation's integer value, so the enum has to keep this order, starting at 0.
  static constexpr const char* kRelations[] = {"<=", "==", ">="};
  std::string out = item(firstItem(), first_attribute_) + " " + kRelations[static_cast<int>(relation_)] + " ";
  if (second_attribute_ == NSLayoutAttribute::notAnAttribute) return out + number(constant_);
  out += item(secondItem(), second_attribute_);
  // The sign becomes the operator and the number is printed without it: -8 gives "a.top == b.top -
  // 8", and 0 adds nothing.
  if (constant_ != 0) out += (constant_ > 0 ? " + " : " - ") + number(std::abs(constant_));
  return out;
}

std::shared_ptr<NSLayoutConstraint> NSLayoutAnchor::relate(NSLayoutRelation relation, const NSLayoutAnchor& other,
                                                           double constant) const {
  return std::make_shared<NSLayoutConstraint>(view_, attribute_, relation, other.view_, other.attribute_, constant);
}

// A constant has no second view, which the empty pointer and notAnAttribute express; description()
// then prints just the number, as in "box.width == 100".
std::shared_ptr<NSLayoutConstraint> NSLayoutDimension::constraintEqualToConstant(double constant) const {
  return std::make_shared<NSLayoutConstraint>(view_, attribute_, NSLayoutRelation::equal, std::weak_ptr<NSView>(),
                                              NSLayoutAttribute::notAnAttribute, constant);
}

std::shared_ptr<NSLayoutConstraint> NSLayoutDimension::constraintGreaterThanOrEqualToConstant(double constant) const {
  return std::make_shared<NSLayoutConstraint>(view_, attribute_, NSLayoutRelation::greaterThanOrEqual,
                                              std::weak_ptr<NSView>(), NSLayoutAttribute::notAnAttribute, constant);
}

std::shared_ptr<NSLayoutConstraint> NSLayoutDimension::constraintLessThanOrEqualToConstant(double constant) const {
  return std::make_shared<NSLayoutConstraint>(view_, attribute_, NSLayoutRelation::lessThanOrEqual,
                                              std::weak_ptr<NSView>(), NSLayoutAttribute::notAnAttribute, constant);
}

}  // namespace appkit
