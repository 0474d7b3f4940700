#pragma once

// NSView: a rectangle of a window that draws itself, as nodes of the UI layer: the text dump, the
// terminal presenter and the layer's actions all work on what views draw. Views are shared objects
// used on the main actor only.

#include <cstdint>
#include <memory>

#include "platform/appkit/geometry.h"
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

  // The window the view is in, or null.
  NSWindow* window() const { return window_; }
  // Puts the view in `window` (the window does it for its content view; the UI layer for the
  // platform views it hosts).
  void moveToWindow(NSWindow* window) { window_ = window; }

  // The view's rectangle in points. The UI layer gives a hosted platform view the size that the
  // layout gave it; a view passes a new size on to its subviews by their autoresizing masks.
  const NSRect& frame() const { return frame_; }
  virtual void setFrameSize(NSSize size);
  NSAutoresizingMask autoresizingMask() const { return autoresizing_mask_; }
  void setAutoresizingMask(NSAutoresizingMask mask) { autoresizing_mask_ = mask; }

  // What the view draws, as UI-layer nodes; called at each display pass. The default draws
  // nothing.
  virtual ui::Node draw();

  // Asks the window's display for a new pass (nothing when the view is in no displayed window).
  void setNeedsDisplay();

 private:
  friend class NSWindow;
  NSWindow* window_ = nullptr;
  NSRect frame_{};
  NSAutoresizingMask autoresizing_mask_ = NSAutoresizingMask::none;
};

}  // namespace appkit
