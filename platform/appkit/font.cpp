/*
 * Maps each text style to its point size and UI font through one table.
 */
#include "platform/appkit/font.h"

#include <array>

namespace appkit {
namespace {

struct StyleEntry {
  double pointSize;
  ui::Font font;
};

// By NSFont::TextStyle, in its order.
constexpr std::array<StyleEntry, 11> kTextStyles = {{
    {26, ui::Font::largeTitle()},
    {22, ui::Font::title()},
    {17, ui::Font::title2()},
    {15, ui::Font::title3()},
    {13, ui::Font::headline()},
    {11, ui::Font::subheadline()},
    {13, ui::Font::body()},
    {12, ui::Font::callout()},
    {10, ui::Font::footnote()},
    {10, ui::Font::caption()},
    {10, ui::Font::caption2()},
}};

}  // namespace

NSFont NSFont::preferredFont(TextStyle style) {
  // The style's number is the row: body is 6, giving 13 points. A reordered enum needs its rows
  // reordered too.
  const auto& entry = kTextStyles[static_cast<std::size_t>(style)];
  return NSFont(style, entry.pointSize, entry.font);
}

}  // namespace appkit
