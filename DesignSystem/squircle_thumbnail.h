#pragma once

// SquircleThumbnail: the square with continuous rounded corners that stands for an item, showing
// a picture (a site's favicon) or initials on a coloured square.

#include <string>
#include <variant>

#include "platform/ui/nodes/color.h"
#include "platform/ui/nodes/node.h"

namespace DesignSystem {

struct SquircleThumbnailData {
  struct Icon {
    ui::Node image;  // an image node (KeltoIcon, Image(data:))
  };
  struct Initials {
    std::string text;
  };
  std::variant<Icon, Initials> content;

  static SquircleThumbnailData icon(ui::Node image) { return {Icon{std::move(image)}}; }
  static SquircleThumbnailData initials(std::string text) { return {Initials{std::move(text)}}; }
};

struct SquircleThumbnail {
  SquircleThumbnailData data;
  ui::Color tintColor;        // the picture's foreground style, or the initials' colour
  ui::Color backgroundColor;  // behind the initials (a picture has no background)
  double height = 0;          // the square's side, in points

  // A square of side `height`, clipped to a continuous rounded rectangle of radius height / 2.5:
  // the picture resizable and fitted inside it, or the initials in the system font of size
  // height / 3, medium, centred on `backgroundColor`.
  ui::Node body() const;
};

}  // namespace DesignSystem
