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
  // Packed in one word: g++ copies a struct of bytes through the stack, a stalled load each time,
  // and every element copies its parent's.
  class Inherited {
   public:
    std::uint8_t attributes() const { return static_cast<std::uint8_t>(bits_ >> 40); }
    void addAttributes(std::uint8_t a) { bits_ |= static_cast<std::uint64_t>(a) << 40; }
    void clearAttributes() { bits_ &= ~(std::uint64_t{0xFF} << 40); }
    bool hidden() const { return bits_ >> 48 & 1; }
    void hide() { bits_ |= std::uint64_t{1} << 48; }
    bool hasForeground() const { return bits_ >> 49 & 1; }
    TermColor foreground() const {
      return {static_cast<TermColor::Kind>(bits_ >> 32 & 0xFF), static_cast<std::uint32_t>(bits_)};
    }
    void setForeground(TermColor c) {
      bits_ = (bits_ & ~std::uint64_t{0xFFFFFFFFFF}) | static_cast<std::uint64_t>(c.kind) << 32 | c.value |
              std::uint64_t{1} << 49;
    }

   private:
    std::uint64_t bits_ = 0;
  };
  friend class Frame;

  // A glyph drawn over a layer once its elements are drawn (scroll marks).
  struct Overlay {
    int x, y;
    std::string_view glyph;
    CellStyle style;
  };

  ColorMapper mapper_;
  Point origin_;
  std::vector<Inherited> inherited_;
  std::vector<Overlay> overlays_;
};

}  // namespace ui::terminal
