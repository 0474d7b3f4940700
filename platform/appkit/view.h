#pragma once

// NSView: a rectangle of a window that draws itself. Views are shared objects used on the main
// actor only.

#include <memory>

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

 private:
  friend class NSWindow;
  NSWindow* window_ = nullptr;
};

}  // namespace appkit
