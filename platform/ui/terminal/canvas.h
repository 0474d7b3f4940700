#pragma once

// What the presenter draws on: a canvas of terminal cells, each a glyph (one grapheme cluster),
// a foreground and a background colour and attributes. A wide glyph takes its cell and the next,
// which is marked as its continuation.
//
// Two backends: `GridCanvas` keeps the cells in memory (tests, `kelto-preview --snapshot`, the
// benchmark); the ncurses canvas of the presenter (presenter.cpp) draws into one and hands the
// cells that changed to ncurses.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/nodes/layout.h"

namespace ui::terminal {

// A colour as the terminal is told it: its own default, an indexed colour (0-255) or a direct
// 24-bit value (0xRRGGBB).
struct TermColor {
  enum class Kind : std::uint8_t { terminal, index, rgb };
  Kind kind = Kind::terminal;
  std::uint32_t value = 0;
  friend bool operator==(const TermColor&, const TermColor&) = default;
  static constexpr TermColor index(int i) { return {Kind::index, static_cast<std::uint32_t>(i)}; }
  static constexpr TermColor rgb(Rgb c) {
    return {Kind::rgb, static_cast<std::uint32_t>(c.r) << 16 | static_cast<std::uint32_t>(c.g) << 8 | c.b};
  }
};

// Cell attributes (bits).
enum Attribute : std::uint8_t {
  kBold = 1,
  kDim = 2,
  kUnderline = 4,
  kReverse = 8,
};

struct CellStyle {
  TermColor fg{}, bg{};
  std::uint8_t attributes = 0;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

struct Cell {
  std::string glyph = " ";  // empty in the continuation of a wide glyph
  CellStyle style{};
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual Size size() const = 0;
  // What is drawn at (x, y), inside the canvas.
  virtual const Cell& at(int x, int y) const = 0;
  // A glyph of `columns` cells (1 or 2) at (x, y); parts outside the canvas are left out, and a
  // wide glyph that is cut, or cut into, leaves spaces.
  virtual void put(int x, int y, std::string_view glyph, int columns, const CellStyle& style) = 0;
  // Spaces in `style` over `area` (clipped to the canvas).
  virtual void fill(const Rect& area, const CellStyle& style) = 0;
  // Another background under what is drawn in `area`.
  virtual void paintBackground(const Rect& area, TermColor background) = 0;
  // Adds attributes to what is drawn in `area`.
  virtual void addAttributes(const Rect& area, std::uint8_t attributes) = 0;
};

// The in-memory backend.
class GridCanvas final : public Canvas {
 public:
  explicit GridCanvas(Size size = {});
  // A new size; every cell blank.
  void resize(Size size);
  Size size() const override { return size_; }
  const Cell& at(int x, int y) const override { return cells_[static_cast<std::size_t>(y) * size_.width + x]; }
  void put(int x, int y, std::string_view glyph, int columns, const CellStyle& style) override;
  void fill(const Rect& area, const CellStyle& style) override;
  void paintBackground(const Rect& area, TermColor background) override;
  void addAttributes(const Rect& area, std::uint8_t attributes) override;

  // The glyphs, one line per row, trailing spaces dropped (`kelto-preview --snapshot`).
  std::string text() const;
  // The glyphs of row `y` from `x`, `width` cells (continuations left out).
  std::string textAt(int x, int y, int width) const;

 private:
  Cell& cell(int x, int y) { return cells_[static_cast<std::size_t>(y) * size_.width + x]; }
  void breakWide(int x, int y);
  Rect clip(const Rect& area) const;

  Size size_;
  std::vector<Cell> cells_;
};

}  // namespace ui::terminal
