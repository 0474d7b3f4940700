#include "platform/appkit/view.h"

#include "platform/appkit/window.h"

namespace appkit {

NSView::~NSView() = default;

void NSView::setFrameSize(NSSize size) { frame_.size = size; }

ui::Node NSView::draw() { return {}; }

void NSView::setNeedsDisplay() {
  if (window_) window_->setNeedsDisplay();
}

}  // namespace appkit
