#pragma once

// NSWindow: a window of a given content size (points) whose content is a view controller's view.
// Used on the main actor only.

#include <memory>

#include "platform/appkit/geometry.h"
#include "platform/appkit/view_controller.h"

namespace appkit {

class NSWindow {
 public:
  explicit NSWindow(NSSize contentSize);
  virtual ~NSWindow();
  NSWindow(const NSWindow&) = delete;
  NSWindow& operator=(const NSWindow&) = delete;

  NSSize contentSize() const { return content_size_; }
  void setContentSize(NSSize size) { content_size_ = size; }

  // The controller whose view fills the window (loading its view), or null.
  const std::shared_ptr<NSViewController>& contentViewController() const { return content_view_controller_; }
  void setContentViewController(std::shared_ptr<NSViewController> controller);
  // The content view controller's view, or null.
  std::shared_ptr<NSView> contentView() const;

 private:
  NSSize content_size_;
  std::shared_ptr<NSViewController> content_view_controller_;
};

}  // namespace appkit
