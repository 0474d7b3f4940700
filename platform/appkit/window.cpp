#include "platform/appkit/window.h"

namespace appkit {

NSWindow::NSWindow(NSSize contentSize) : content_size_(contentSize) {}

NSWindow::~NSWindow() {
  if (content_view_controller_ && content_view_controller_->isViewLoaded()) {
    content_view_controller_->view()->window_ = nullptr;
  }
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
  return view ? view->draw() : ui::Node();
}

void NSWindow::layoutIfNeeded() {
  if (!needs_layout_) return;
  needs_layout_ = false;
  if (content_view_controller_) content_view_controller_->viewWillLayout();
}

std::shared_ptr<NSView> NSWindow::contentView() const {
  if (!content_view_controller_) return nullptr;
  return content_view_controller_->view();
}

}  // namespace appkit
