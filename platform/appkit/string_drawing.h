#pragma once

// Drawing a string at a point of a view, as NSString's draw(at:withAttributes:) does inside a
// view's drawing: the text goes over what the view drew so far, its top-left corner at `point`
// (points from the view's top-left corner).

#include <optional>
#include <string>

#include "platform/appkit/color.h"
#include "platform/appkit/font.h"
#include "platform/appkit/geometry.h"
#include "platform/ui/nodes/node.h"

namespace appkit {

struct NSStringAttributes {
  std::optional<NSColor> foregroundColor{};
  std::optional<NSFont> font{};
};

inline void drawString(ui::Node& drawing, std::string text, NSPoint point, const NSStringAttributes& attributes) {
  ui::Node label = ui::Text(std::move(text));
  if (attributes.font) label.font(attributes.font->uiFont());
  if (attributes.foregroundColor) label.foregroundColor(attributes.foregroundColor->color());
  label.offset(point.x, point.y);
  if (drawing.isEmpty()) drawing = ui::ZStack();
  drawing.overlay(std::move(label), ui::Alignment::topLeading());
}

}  // namespace appkit
