/*
 * Builds the thumbnail's node in two steps: the content variant decides between a fitted picture
 * and initials over a fill, then one shared tail sizes and clips the result.
 */
#include "DesignSystem/squircle_thumbnail.h"

namespace DesignSystem {

ui::Node SquircleThumbnail::body() const {
  ui::Node content;
  if (const auto* icon = std::get_if<SquircleThumbnailData::Icon>(&data.content)) {
    content = icon->image;
    content.resizable().scaledToFit().foregroundStyle(tintColor);
  } else {
    ui::Node initials = ui::Text(std::get<SquircleThumbnailData::Initials>(data.content).text);
    initials.font(ui::Font::system(height / 3, ui::FontWeight::medium)).foregroundStyle(tintColor);
    content = ui::ZStack(ui::ZStackOptions{.alignment = ui::Alignment::center()}, ui::ColorFill(backgroundColor),
                         std::move(initials));
  }
  // A side of 30 gives initials of size 10 and a corner radius of 12.
  content.frame(ui::FrameOptions{.width = height, .height = height, .alignment = ui::Alignment::center()})
      .clipShape(ui::ClipShape::rounded(height / 2.5, /*continuous=*/true));
  return content;
}

}  // namespace DesignSystem
