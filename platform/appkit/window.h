#pragma once

// NSWindow: a window of a given content size (points) whose content is a view controller's view,
// with at most one sheet attached (another window, drawn over the content; an alert's). Used on
// the main actor only.

#include <functional>
#include <memory>

#include "platform/appkit/geometry.h"
#include "platform/appkit/view_controller.h"

namespace appkit {

// How a modal session (a sheet, an alert) ended.
using NSModalResponse = long;
inline constexpr NSModalResponse NSModalResponseOK = 1;
inline constexpr NSModalResponse NSModalResponseCancel = 0;

// What shows a window (the UI layer's display): told when the window needs a new pass.
class NSWindowDisplay {
 public:
  virtual ~NSWindowDisplay() = default;
  virtual void setNeedsDisplay() = 0;
};

class NSWindow {
 public:
  explicit NSWindow(NSSize contentSize);
  virtual ~NSWindow();
  NSWindow(const NSWindow&) = delete;
  NSWindow& operator=(const NSWindow&) = delete;

  NSSize contentSize() const { return content_size_; }
  // A new size; the next pass lays the window out again.
  void setContentSize(NSSize size);

  // The controller whose view fills the window (loading its view), or null.
  const std::shared_ptr<NSViewController>& contentViewController() const { return content_view_controller_; }
  void setContentViewController(std::shared_ptr<NSViewController> controller);
  // The content view controller's view, or null.
  std::shared_ptr<NSView> contentView() const;

  // What the window draws: its content view's drawing, with the attached sheet's over it (one
  // ZStack) while there is one.
  virtual ui::Node draw();
  // Called by the display before each pass: at the first pass and after a resize the content
  // view controller hears viewWillLayout(), and then the window widens to the least width the
  // content view's "width >=" constraints ask for.
  virtual void layoutIfNeeded();
  void setNeedsLayout() { needs_layout_ = true; }

  // --- sheets ---
  // Attaches `sheet` (drawn over the content and shown by this window's display) until
  // endSheet; `completion` then hears the response. Nothing happens while another sheet is
  // attached (the new one is refused: `completion` never runs).
  bool beginSheet(std::shared_ptr<NSWindow> sheet, std::function<void(NSModalResponse)> completion);
  // Ends the attached sheet with `response` and runs its completion (nothing for another window).
  void endSheet(const NSWindow& sheet, NSModalResponse response);
  const std::shared_ptr<NSWindow>& attachedSheet() const { return sheet_; }

  // The display showing the window (set by it), or null.
  NSWindowDisplay* display() const { return display_; }
  void setDisplay(NSWindowDisplay* display);
  void setNeedsDisplay() {
    if (display_) display_->setNeedsDisplay();
  }

 private:
  NSSize content_size_;
  bool needs_layout_ = true;
  NSWindowDisplay* display_ = nullptr;
  std::shared_ptr<NSViewController> content_view_controller_;
  std::shared_ptr<NSWindow> sheet_;
  std::function<void(NSModalResponse)> sheet_completion_;
};

}  // namespace appkit
