#pragma once

// NSColor: AppKit's named system colours, as the UI layer's semantic colours (resolved for the
// appearance in effect when drawn).

#include "platform/ui/nodes/color.h"

namespace appkit {

class NSColor {
 public:
  // Text that stands in for content not given yet (placeholders).
  static NSColor placeholderTextColor() { return NSColor(ui::SemanticColor::placeholder); }
  static NSColor textColor() { return NSColor(ui::SemanticColor::primary); }
  // The background of text views and of the scroll views around them.
  static NSColor textBackgroundColor() { return NSColor(ui::SemanticColor::controlBackground); }

  const ui::Color& color() const { return color_; }
  friend bool operator==(const NSColor&, const NSColor&) = default;

 private:
  explicit NSColor(ui::Color color) : color_(std::move(color)) {}
  ui::Color color_;
};

}  // namespace appkit
