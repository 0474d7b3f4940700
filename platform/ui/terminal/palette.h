#pragma once

// Colours at the depth the terminal offers. The terminal's palette is never redefined: direct
// colour sends the exact sRGB value, 256 colours the nearest of the xterm colours 16-255 (the ones
// every xterm-compatible palette shares), 8 colours the nearest of the basic eight, leaning on
// bold, dim and reverse.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/ui/nodes/color.h"
#include "platform/ui/terminal/canvas.h"

namespace ui::terminal {

enum class ColorDepth : std::uint8_t { none, eight, xterm256, direct };

// The depth for a terminal that reports `colors` colours (ncurses' COLORS, 0 without colour),
// with the `NO_COLOR` environment variable's value (none when unset; an empty value counts as
// unset, as no-color.org says).
ColorDepth chooseColorDepth(long colors, std::optional<std::string_view> noColor);
std::string_view colorDepthName(ColorDepth depth);

// Maps resolved colours to terminal colours at one depth (remembering the 256- and 8-colour
// lookups, which search the table).
class ColorMapper {
 public:
  explicit ColorMapper(ColorDepth depth = ColorDepth::direct) : depth_(depth) {}
  ColorDepth depth() const { return depth_; }
  TermColor map(Rgb color);

 private:
  ColorDepth depth_;
  std::unordered_map<std::uint32_t, std::uint8_t> nearest_;
};

// The nearest of the basic colours 0-7 (their xterm values) to `color`.
int nearestBasicColor(Rgb color);

}  // namespace ui::terminal
