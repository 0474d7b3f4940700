/*
 * Connects a content view controller, an optional sheet and a display. Changes to content, size or
 * sheet ask the display for a pass; layout runs only while its flag is set, and drawing stacks the
 * sheet over the content. The content view points back to the window by a raw pointer, cleared
 * when the controller is replaced or the window goes.
 */
#include "platform/appkit/window.h"

namespace appkit {

NSWindow::NSWindow(NSSize contentSize) : content_size_(contentSize) {}

NSWindow::~NSWindow() {
  // The loaded check matters because view() would otherwise create a view just to clear its
  // pointer.
  if (content_view_controller_ && content_view_controller_->isViewLoaded()) {
    content_view_controller_->view()->window_ = nullptr;
  }
  if (sheet_) sheet_->setDisplay(nullptr);
}

void NSWindow::setContentViewController(std::shared_ptr<NSViewController> controller) {
  if (content_view_controller_ && content_view_controller_->isViewLoaded()) {
    content_view_controller_->view()->window_ = nullptr;
  }
  content_view_controller_ = std::move(controller);
  if (content_view_controller_) content_view_controller_->view()->window_ = this;
  needs_layout_ = true;
  setNeedsDisplay();
}

void NSWindow::setContentSize(NSSize size) {
  if (size == content_size_) return;
  content_size_ = size;
  needs_layout_ = true;
  setNeedsDisplay();
}

ui::Node NSWindow::draw() {
  auto view = contentView();
  ui::Node content = view ? view->draw() : ui::Node();
  if (!sheet_) return content;
  return ui::ZStack(std::move(content), sheet_->draw());
}

void NSWindow::layoutIfNeeded() {
  if (!needs_layout_) return;
  // Cleared before the callback, so a setNeedsLayout() made inside viewWillLayout() survives for
  // the next pass.
  needs_layout_ = false;
  if (!content_view_controller_) return;
  // Runs before the width is read, so constraints activated here count in this pass.
  content_view_controller_->viewWillLayout();
  // The one rule of the layout pass; widening here is part of this pass, not a new one.
  const double least = content_view_controller_->view()->minimumWidth();
  if (content_size_.width < least) content_size_.width = least;
}

std::shared_ptr<NSView> NSWindow::contentView() const {
  if (!content_view_controller_) return nullptr;
  return content_view_controller_->view();
}

bool NSWindow::beginSheet(std::shared_ptr<NSWindow> sheet, std::function<void(NSModalResponse)> completion) {
  if (sheet_ || !sheet || sheet.get() == this) return false;
  sheet_ = std::move(sheet);
  sheet_completion_ = std::move(completion);
  // The sheet shows on this window's display.
  sheet_->setDisplay(display_);
  setNeedsDisplay();
  return true;
}

void NSWindow::endSheet(const NSWindow& sheet, NSModalResponse response) {
  if (sheet_.get() != &sheet) return;
  // Both members are emptied before the completion runs, so it can attach another sheet at once.
  // The local pointer also keeps the ended sheet alive until then.
  auto ended = std::move(sheet_);
  auto completion = std::move(sheet_completion_);
  sheet_.reset();
  sheet_completion_ = nullptr;
  ended->setDisplay(nullptr);
  setNeedsDisplay();
  if (completion) completion(response);
}

void NSWindow::setDisplay(NSWindowDisplay* display) {
  display_ = display;
  if (sheet_) sheet_->setDisplay(display);
}

}  // namespace appkit
