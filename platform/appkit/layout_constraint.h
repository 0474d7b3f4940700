#pragma once

// Layout constraints, as AppKit writes them: an anchor of one view related to an anchor of
// another, or a dimension to a constant.
//
//   NSLayoutConstraint::activate({hosted->topAnchor().constraintEqualTo(view->topAnchor()),
//                                 view->widthAnchor().constraintGreaterThanOrEqualToConstant(450)});
//
// An active constraint is kept by the nearest common ancestor of its views (the view itself for
// a constant). Drawing needs only what the views' ZStack already gives (screens fill the view,
// a spinner sits in its centre), so a window's layout pass applies one rule: a window is never
// narrower than the "width >=" constants on its content view (NSWindow::layoutIfNeeded).

#include <memory>
#include <string>
#include <vector>

namespace appkit {

class NSView;

enum class NSLayoutAttribute { notAnAttribute, leading, trailing, top, bottom, width, height, centerX, centerY };
enum class NSLayoutRelation { lessThanOrEqual, equal, greaterThanOrEqual };

class NSLayoutConstraint : public std::enable_shared_from_this<NSLayoutConstraint> {
 public:
  NSLayoutConstraint(std::weak_ptr<NSView> firstItem, NSLayoutAttribute firstAttribute, NSLayoutRelation relation,
                     std::weak_ptr<NSView> secondItem, NSLayoutAttribute secondAttribute, double constant);

  std::shared_ptr<NSView> firstItem() const { return first_item_.lock(); }
  NSLayoutAttribute firstAttribute() const { return first_attribute_; }
  NSLayoutRelation relation() const { return relation_; }
  std::shared_ptr<NSView> secondItem() const { return second_item_.lock(); }
  NSLayoutAttribute secondAttribute() const { return second_attribute_; }
  double constant() const { return constant_; }

  bool isActive() const { return active_; }
  // Activating adds the constraint to its views' nearest common ancestor (throws
  // std::logic_error when they have none); deactivating takes it out.
  void setActive(bool active);
  static void activate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
  static void deactivate(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);

  // "hosted.top == view.top", "view.width >= 450" (views by their identifiers, "?" without).
  std::string description() const;

 private:
  friend class NSView;
  std::weak_ptr<NSView> first_item_;
  NSLayoutAttribute first_attribute_;
  NSLayoutRelation relation_;
  std::weak_ptr<NSView> second_item_;
  NSLayoutAttribute second_attribute_;
  double constant_;
  bool active_ = false;
  std::weak_ptr<NSView> holder_;
};

// An anchor: one attribute of one view.
class NSLayoutAnchor {
 public:
  NSLayoutAnchor(std::weak_ptr<NSView> view, NSLayoutAttribute attribute) : view_(std::move(view)), attribute_(attribute) {}

 protected:
  std::shared_ptr<NSLayoutConstraint> relate(NSLayoutRelation relation, const NSLayoutAnchor& other,
                                             double constant) const;
  std::weak_ptr<NSView> view_;
  NSLayoutAttribute attribute_;
};

class NSLayoutXAxisAnchor : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
  std::shared_ptr<NSLayoutConstraint> constraintEqualTo(const NSLayoutXAxisAnchor& other, double constant = 0) const {
    return relate(NSLayoutRelation::equal, other, constant);
  }
};

class NSLayoutYAxisAnchor : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
  std::shared_ptr<NSLayoutConstraint> constraintEqualTo(const NSLayoutYAxisAnchor& other, double constant = 0) const {
    return relate(NSLayoutRelation::equal, other, constant);
  }
};

class NSLayoutDimension : public NSLayoutAnchor {
 public:
  using NSLayoutAnchor::NSLayoutAnchor;
  std::shared_ptr<NSLayoutConstraint> constraintEqualTo(const NSLayoutDimension& other, double constant = 0) const {
    return relate(NSLayoutRelation::equal, other, constant);
  }
  std::shared_ptr<NSLayoutConstraint> constraintEqualToConstant(double constant) const;
  std::shared_ptr<NSLayoutConstraint> constraintGreaterThanOrEqualToConstant(double constant) const;
  std::shared_ptr<NSLayoutConstraint> constraintLessThanOrEqualToConstant(double constant) const;
};

}  // namespace appkit
