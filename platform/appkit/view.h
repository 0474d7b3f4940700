#pragma once

// NSView: a rectangle of a window that draws itself, as nodes of the UI layer: the text dump, the
// terminal presenter and the layer's actions all work on what views draw. Views are shared objects
// used on the main actor only.

#include <memory>

#include "platform/ui/nodes/node.h"

namespace appkit {

class NSWindow;

class NSView : public std::enable_shared_from_this<NSView> {
 public:
  NSView() = default;
  virtual ~NSView();
  NSView(const NSView&) = delete;
  NSView& operator=(const NSView&) = delete;

  // The window the view is in, or null.
  NSWindow* window() const { return window_; }
  // Puts the view in `window` (the window does it for its content view; the UI layer for the
  // platform views it hosts).
  void moveToWindow(NSWindow* window) { window_ = window; }

  // What the view draws, as UI-layer nodes; called at each display pass. The default draws
  // nothing.
  virtual ui::Node draw();

  // Asks the window's display for a new pass (nothing when the view is in no displayed window).
  void setNeedsDisplay();

 private:
  friend class NSWindow;
  NSWindow* window_ = nullptr;
};

}  // namespace appkit
