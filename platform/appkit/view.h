#pragma once

// NSView: a rectangle of a window that draws itself, as nodes of the UI layer: the text dump, the
// terminal presenter and the layer's actions all work on what views draw. Views form a tree
// (subviews, each drawn over the ones added before it) and carry the layout constraints whose
// nearest common ancestor they are. Views are shared objects used on the main actor only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/geometry.h"
#include "platform/appkit/layout_constraint.h"
#include "platform/appkit/notification.h"
#include "platform/ui/nodes/node.h"

namespace appkit {

class NSWindow;

// How a view's size follows its superview's (only the two flags the system uses).
enum class NSAutoresizingMask : std::uint8_t { none = 0, widthSizable = 2, heightSizable = 16 };
constexpr NSAutoresizingMask operator|(NSAutoresizingMask a, NSAutoresizingMask b) {
  return static_cast<NSAutoresizingMask>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has(NSAutoresizingMask mask, NSAutoresizingMask flag) {
  return (static_cast<std::uint8_t>(mask) & static_cast<std::uint8_t>(flag)) != 0;
}

class NSView : public NSObject, public std::enable_shared_from_this<NSView> {
 public:
  NSView() = default;
  explicit NSView(NSRect frame) : frame_(frame) {}
  ~NSView() override;
  NSView(const NSView&) = delete;
  NSView& operator=(const NSView&) = delete;

  // The window the view is in (its own, or its superview's), or null.
  NSWindow* window() const;
  // Puts the view in `window` (the window does it for its content view; the UI layer for the
  // platform views it hosts).
  void moveToWindow(NSWindow* window) { window_ = window; }

  // The view's rectangle in points. The UI layer gives a hosted platform view the size that the
  // layout gave it; a view passes a new size on to its subviews by their autoresizing masks.
  const NSRect& frame() const { return frame_; }
  virtual void setFrameSize(NSSize size);
  NSAutoresizingMask autoresizingMask() const { return autoresizing_mask_; }
  void setAutoresizingMask(NSAutoresizingMask mask) { autoresizing_mask_ = mask; }

  // What the view draws, as UI-layer nodes; called at each display pass. The default draws the
  // subviews: nothing without any, the one subview's drawing, or a ZStack of theirs in order
  // (the last added on top).
  virtual ui::Node draw();

  // Asks the window's display for a new pass (nothing when the view is in no displayed window).
  void setNeedsDisplay();

  // --- the view tree ---
  const std::vector<std::shared_ptr<NSView>>& subviews() const { return subviews_; }
  std::shared_ptr<NSView> superview() const { return superview_.lock(); }
  // Adds `view` on top of the others, taking it from its former superview first.
  void addSubview(std::shared_ptr<NSView> view);
  // Takes the view out of its superview, with every constraint that refers to it or to a view
  // inside it.
  void removeFromSuperview();
  // Whether `view` is this view or lies inside it.
  bool isDescendantOf(const NSView& view) const;

  // --- layout ---
  // Whether the view's autoresizing mask becomes constraints (kept; only constraints lay out).
  bool translatesAutoresizingMaskIntoConstraints() const { return translates_mask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool value) { translates_mask_ = value; }
  // The active constraints kept by this view, in the order they were activated.
  const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const { return constraints_; }
  NSLayoutXAxisAnchor leadingAnchor() { return {weak_from_this(), NSLayoutAttribute::leading}; }
  NSLayoutXAxisAnchor trailingAnchor() { return {weak_from_this(), NSLayoutAttribute::trailing}; }
  NSLayoutXAxisAnchor centerXAnchor() { return {weak_from_this(), NSLayoutAttribute::centerX}; }
  NSLayoutYAxisAnchor topAnchor() { return {weak_from_this(), NSLayoutAttribute::top}; }
  NSLayoutYAxisAnchor bottomAnchor() { return {weak_from_this(), NSLayoutAttribute::bottom}; }
  NSLayoutYAxisAnchor centerYAnchor() { return {weak_from_this(), NSLayoutAttribute::centerY}; }
  NSLayoutDimension widthAnchor() { return {weak_from_this(), NSLayoutAttribute::width}; }
  NSLayoutDimension heightAnchor() { return {weak_from_this(), NSLayoutAttribute::height}; }
  // The least width that the active "width >=" constants on this view ask for (0 without any).
  double minimumWidth() const;

  // A name for descriptions (constraint texts); empty unless set.
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

 private:
  friend class NSWindow;
  friend class NSLayoutConstraint;
  NSWindow* window_ = nullptr;
  std::weak_ptr<NSView> superview_;
  std::vector<std::shared_ptr<NSView>> subviews_;
  std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
  bool translates_mask_ = true;
  std::string identifier_;
  NSRect frame_{};
  NSAutoresizingMask autoresizing_mask_ = NSAutoresizingMask::none;
};

}  // namespace appkit
