#pragma once

// NSFont: the system font in the text styles of the platform (one table: font.cpp), as the UI layer
// draws it. The terminal cannot size text: a font changes how text is drawn (bold, dim), never
// how many cells it takes; its point size is kept for what measures in points.

#include <cstdint>
#include <optional>

#include "platform/ui/nodes/style.h"

namespace appkit {

class NSFont {
 public:
  enum class TextStyle : std::uint8_t {
    largeTitle, title1, title2, title3, headline, subheadline, body, callout, footnote, caption1, caption2
  };

  // The font of `style` (there are no options to give).
  static NSFont preferredFont(TextStyle style);

  double pointSize() const { return point_size_; }
  const std::optional<TextStyle>& textStyle() const { return style_; }
  // The font as the UI layer's text takes it.
  const ui::Font& uiFont() const { return ui_font_; }
  friend bool operator==(const NSFont&, const NSFont&) = default;

 private:
  NSFont(std::optional<TextStyle> style, double pointSize, ui::Font font)
      : style_(style), point_size_(pointSize), ui_font_(font) {}
  std::optional<TextStyle> style_;
  double point_size_;
  ui::Font ui_font_;
};

}  // namespace appkit
