/*
 * The setters keep the indicator's state and ask for a redraw through setNeedsDisplay; draw() then
 * turns that state into a single ui::ProgressView node.
 */
#include "platform/appkit/progress_indicator.h"

#include <algorithm>

namespace appkit {

void NSProgressIndicator::setStyle(Style style) {
  style_ = style;
  setNeedsDisplay();
}

void NSProgressIndicator::setControlSize(ui::ControlSize size) {
  control_size_ = size;
  setNeedsDisplay();
}

void NSProgressIndicator::setIndeterminate(bool indeterminate) {
  indeterminate_ = indeterminate;
  setNeedsDisplay();
}

void NSProgressIndicator::setDoubleValue(double value) {
  // Kept within 0 to 100, so setting 150 stores 100, which draw() passes on as 1.0.
  value_ = std::clamp(value, 0.0, 100.0);
  setNeedsDisplay();
}

void NSProgressIndicator::startAnimation() {
  animating_ = true;
  setNeedsDisplay();
}

void NSProgressIndicator::stopAnimation() {
  animating_ = false;
  setNeedsDisplay();
}

ui::Node NSProgressIndicator::draw() {
  // A spinning indicator is always indeterminate.
  const bool spinner = style_ == Style::spinning || indeterminate_;
  // nullopt selects the indeterminate form. A bar at 25 passes 0.25, but only after
  // setIndeterminate(false), because a new indicator starts indeterminate.
  auto node = ui::ProgressView(spinner ? std::nullopt : std::optional<double>(value_ / 100.0));
  node.controlSize(control_size_);
  if (!identifier().empty()) node.identifier(identifier());
  return node;
}

}  // namespace appkit
