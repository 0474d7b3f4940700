#pragma once

// Draws a display's laid-out window on a canvas, as the terminal presenter shows it: the layout
// of the UI layer unchanged, its elements drawn as layout.h describes (controls, borders, images
// as text, symbols from one table of glyphs, redacted text as blocks), what the key map shows over
// it (an open picker or menu, the help) and a status line.
//
// Colours are resolved on each draw for the display's appearance and mapped to the terminal's
// depth. Title and headline fonts draw bold, captions and secondary text dim; disabled controls
// are dim; a focused field is underlined and other focused controls reversed; a selected row has
// the selection colour behind it (reversed at 8 colours and without colour).
//
// A window larger than the canvas is scrolled to keep the focused control (or the top
// presentation) in view, and the status line says so.

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/display.h"
#include "platform/ui/terminal/canvas.h"
#include "platform/ui/terminal/keys.h"
#include "platform/ui/terminal/palette.h"

namespace ui::terminal {

struct FrameOptions {
  ColorDepth depth = ColorDepth::direct;
  bool unicode = true;        // glyphs; ASCII outside UTF-8 locales
  int spinnerFrame = 0;       // which frame spinners show
  bool statusLine = true;     // the canvas's last line
  std::string message{};      // for the status line (a callback reported, the last log line)
};

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct FrameResult {
  std::optional<Point> cursor;  // the caret of the focused field, in canvas cells
  bool spinnerShown = false;    // an indeterminate progress view is in view
  bool scrolled = false;        // the window is larger than the room for it
  Point origin;                 // the window cell at the canvas's top-left
  std::string status;           // the status line's text
};

class Painter {
 public:
  // Draws `display`'s last layout and what `keys` (may be null) shows over it on `canvas`.
  FrameResult draw(const Display& display, const KeyMap* keys, Canvas& canvas, const FrameOptions& options);
  // The window cell shown at canvas cell (x, y) by the last frame.
  Point windowCell(int x, int y) const { return {x + origin_.x, y + origin_.y}; }

 private:
  // What an element hands down to what it holds.
  struct Inherited {
    std::optional<Rgb> foreground;
    std::uint8_t attributes = 0;
    bool hidden = false;
  };
  friend class Frame;

  ColorMapper mapper_;
  Point origin_;
  std::vector<Inherited> inherited_;
};

}  // namespace ui::terminal
