#pragma once

// The glyphs the presenter draws with: one table of system symbols, and the marks of the controls
// (borders, tracks, switches, spinners), each with an ASCII form for terminals whose locale is not
// UTF-8. Every glyph takes one cell.

#include <array>
#include <string_view>

namespace ui::terminal {

// The glyph of a system symbol ("gear" is ⚙, or `*` in ASCII); unknown names draw "?".
std::string_view symbolGlyph(std::string_view name, bool unicode);

struct Glyphs {
  std::string_view horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
  std::string_view dropDown;                   // pickers and menus
  std::string_view trackFilled, track, knob;   // sliders and switches
  std::string_view barFilled, barEmpty;        // determinate progress
  std::string_view redacted;                   // one column of redacted text
  std::string_view sortForward, sortReverse;   // a table's sort column
  std::string_view more, moreAbove;            // content past a scroll view's edge
  std::string_view checked;                    // the chosen item of an open picker
  std::array<std::string_view, 8> spinner;
};

const Glyphs& glyphs(bool unicode);

// Whether the locale the program runs in encodes text as UTF-8 (LC_CTYPE, after
// setlocale(LC_CTYPE, "")).
bool localeIsUtf8();

}  // namespace ui::terminal
