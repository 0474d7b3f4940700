#pragma once

// Small value types of the view layer: alignments, edges, axes, fonts and control styles.

#include <cstdint>
#include <limits>
#include <string>

namespace ui {

// An unbounded length (frame maximums, "take all the room there is").
inline constexpr double infinity = std::numeric_limits<double>::infinity();

enum class HorizontalAlignment : std::uint8_t { leading, center, trailing };
enum class VerticalAlignment : std::uint8_t { top, center, bottom };

struct Alignment {
  HorizontalAlignment horizontal = HorizontalAlignment::center;
  VerticalAlignment vertical = VerticalAlignment::center;
  friend bool operator==(const Alignment&, const Alignment&) = default;

  static constexpr Alignment center() { return {}; }
  static constexpr Alignment leading() { return {HorizontalAlignment::leading, VerticalAlignment::center}; }
  static constexpr Alignment trailing() { return {HorizontalAlignment::trailing, VerticalAlignment::center}; }
  static constexpr Alignment top() { return {HorizontalAlignment::center, VerticalAlignment::top}; }
  static constexpr Alignment bottom() { return {HorizontalAlignment::center, VerticalAlignment::bottom}; }
  static constexpr Alignment topLeading() { return {HorizontalAlignment::leading, VerticalAlignment::top}; }
  static constexpr Alignment topTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::top}; }
  static constexpr Alignment bottomLeading() { return {HorizontalAlignment::leading, VerticalAlignment::bottom}; }
  static constexpr Alignment bottomTrailing() { return {HorizontalAlignment::trailing, VerticalAlignment::bottom}; }
};

// A set of edges (padding, list-row insets).
enum class Edges : std::uint8_t {
  none = 0,
  top = 1,
  leading = 2,
  bottom = 4,
  trailing = 8,
  horizontal = leading | trailing,
  vertical = top | bottom,
  all = 15,
};
constexpr Edges operator|(Edges a, Edges b) {
  return static_cast<Edges>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has(Edges set, Edges edge) {
  return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(edge)) == static_cast<std::uint8_t>(edge);
}

// Scroll axes.
enum class Axes : std::uint8_t { horizontal = 1, vertical = 2, both = 3 };

// Where a popover points from its anchor.
enum class Edge : std::uint8_t { top, leading, bottom, trailing };

enum class TextAlignment : std::uint8_t { leading, center, trailing };

enum class ButtonRole : std::uint8_t { none, cancel, destructive };
enum class ButtonStyle : std::uint8_t { automatic, plain, borderless, bordered, borderedProminent };
enum class ToggleStyle : std::uint8_t { automatic, switchStyle, checkbox };
enum class PickerStyle : std::uint8_t { automatic, menu, segmented, radioGroup };
enum class TextFieldStyle : std::uint8_t { automatic, plain, roundedBorder };
enum class MenuStyle : std::uint8_t { automatic, button };
enum class ControlSize : std::uint8_t { mini, small, regular, large };

enum class FontWeight : std::uint8_t { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// A font: one of the system's text styles, or the system font at a size, with a weight and
// variants. The terminal cannot size text: fonts change how text is drawn (bold, dim), never how
// many cells it takes.
struct Font {
  enum class Style : std::uint8_t {
    largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2, system
  };
  Style style = Style::body;
  double size = 0;  // points, for Style::system
  FontWeight weight = FontWeight::regular;
  bool monospacedDigit = false;
  friend bool operator==(const Font&, const Font&) = default;

  static constexpr Font largeTitle() { return {Style::largeTitle}; }
  static constexpr Font title() { return {Style::title}; }
  static constexpr Font title2() { return {Style::title2}; }
  static constexpr Font title3() { return {Style::title3}; }
  static constexpr Font headline() { return {Style::headline}; }
  static constexpr Font subheadline() { return {Style::subheadline}; }
  static constexpr Font body() { return {Style::body}; }
  static constexpr Font callout() { return {Style::callout}; }
  static constexpr Font footnote() { return {Style::footnote}; }
  static constexpr Font caption() { return {Style::caption}; }
  static constexpr Font caption2() { return {Style::caption2}; }
  static constexpr Font system(double size, FontWeight weight = FontWeight::regular) {
    return {Style::system, size, weight};
  }
  constexpr Font bold() const {
    Font f = *this;
    f.weight = FontWeight::bold;
    return f;
  }
  constexpr Font withWeight(FontWeight w) const {
    Font f = *this;
    f.weight = w;
    return f;
  }
  constexpr Font withMonospacedDigit() const {
    Font f = *this;
    f.monospacedDigit = true;
    return f;
  }
  // Whether text in this font draws bold (title and headline styles, or a bold weight).
  bool drawsBold() const;
  // The font as the dump writes it: "caption", "headline.bold", "title.monospacedDigit",
  // "system(13.3,medium)".
  std::string name() const;
};

}  // namespace ui
