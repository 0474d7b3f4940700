#include "platform/appkit/view.h"

#include "platform/appkit/window.h"

namespace appkit {

NSView::~NSView() = default;

ui::Node NSView::draw() { return {}; }

void NSView::setNeedsDisplay() {
  if (window_) window_->setNeedsDisplay();
}

}  // namespace appkit
