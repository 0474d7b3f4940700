/*
 * Decides how many colours to draw with, from the terminal's colour count and the NO_COLOR value,
 * and turns RGB colours into terminal colours at that depth. Direct colour passes through and no
 * colour gives the default TermColor; the two indexed depths search for the nearest palette entry
 * and remember it.
 */
#include "platform/ui/terminal/palette.h"

#include <limits>

namespace ui::terminal {

ColorDepth chooseColorDepth(long colors, std::optional<std::string_view> noColor) {
  if (noColor && !noColor->empty()) return ColorDepth::none;
  if (colors >= (1L << 24)) return ColorDepth::direct;
  if (colors >= 256) return ColorDepth::xterm256;
  if (colors >= 8) return ColorDepth::eight;
  return ColorDepth::none;
}

std::string_view colorDepthName(ColorDepth depth) {
  switch (depth) {
    case ColorDepth::none:
      return "no colour";
    case ColorDepth::eight:
      return "8 colours";
    case ColorDepth::xterm256:
      return "256 colours";
    case ColorDepth::direct:
      return "direct colour";
  }
  return "no colour";
}

int nearestBasicColor(Rgb color) {
  // The "redmean" weighting: close enough to perceived distance for eight far-apart colours.
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (int i = 0; i < 8; ++i) {
    const Rgb c = xterm256Color(i);
    const long mean = (static_cast<long>(c.r) + color.r) / 2;
    const long dr = static_cast<long>(c.r) - color.r, dg = static_cast<long>(c.g) - color.g,
               db = static_cast<long>(c.b) - color.b;
    // Red weighs from 2 to almost 3 as the mean red rises, blue the reverse, green always 4. The
    // shift divides the whole product by 256. With the strict comparison below, ties keep the
    // lower index.
    const long d = ((512 + mean) * dr * dr >> 8) + 4 * dg * dg + ((767 - mean) * db * db >> 8);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

TermColor ColorMapper::map(Rgb color) {
  switch (depth_) {
    case ColorDepth::none:
      return {};
    case ColorDepth::direct:
      return TermColor::rgb(color);
    case ColorDepth::xterm256:
    case ColorDepth::eight: {
      // The key is the colour without the depth, so remembered entries are valid for one depth
      // only.
      const std::uint32_t key = TermColor::rgb(color).value;
      auto it = nearest_.find(key);
      if (it == nearest_.end()) {
        const int index = depth_ == ColorDepth::xterm256 ? nearestXterm256(color) : nearestBasicColor(color);
        it = nearest_.emplace(key, static_cast<std::uint8_t>(index)).first;
      }
      return TermColor::index(it->second);
    }
  }
  return {};
}

}  // namespace ui::terminal
