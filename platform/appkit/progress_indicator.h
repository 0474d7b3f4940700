#pragma once

// NSProgressIndicator: a progress view (a spinner or a bar) that draws as the UI layer's
// ProgressView, indeterminate or with its value.

#include "platform/appkit/view.h"
#include "platform/ui/nodes/style.h"

namespace appkit {

class NSProgressIndicator : public NSView {
 public:
  enum class Style { bar, spinning };

  Style style() const { return style_; }
  void setStyle(Style style);
  ui::ControlSize controlSize() const { return control_size_; }
  void setControlSize(ui::ControlSize size);
  bool isIndeterminate() const { return indeterminate_; }
  void setIndeterminate(bool indeterminate);
  // A determinate indicator's value, 0 to 100.
  double doubleValue() const { return value_; }
  void setDoubleValue(double value);

  void startAnimation();
  void stopAnimation();
  bool isAnimating() const { return animating_; }

  // A spinner or a bar, shown whether animating or not (as AppKit shows a stopped indicator).
  ui::Node draw() override;

 private:
  Style style_ = Style::bar;
  ui::ControlSize control_size_ = ui::ControlSize::regular;
  bool indeterminate_ = true;
  double value_ = 0;
  bool animating_ = false;
};

}  // namespace appkit
