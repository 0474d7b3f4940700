#pragma once

// What the presenter draws on: a canvas of terminal cells, each a glyph (one grapheme cluster),
// a foreground and a background colour and attributes. A wide glyph takes its cell and the next,
// which is marked as its continuation.
//
// Two backends: `GridCanvas` keeps the cells in memory (tests, `kelto-preview --snapshot`, the
// benchmark); the presenter's ncurses canvas (presenter.cpp) hands the cells that changed since the
// last frame to ncurses when it presents them.

#include <cstdint>
#include <cstring>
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

// One grapheme cluster, kept in the cell (a terminal shows at most a few code points in a cell:
// a longer cluster is cut at the last code point that fits in 23 bytes).
class Glyph {
 public:
  static constexpr std::size_t kCapacity = 23;
  Glyph() : Glyph(" ") {}
  Glyph(std::string_view text) { assign(text); }  // NOLINT: a text is a glyph
  void assign(std::string_view text) {
    if (text.size() == 1) {
      bytes_[0] = text[0];
      size_ = 1;
      return;
    }
    std::size_t n = text.size();
    if (n <= 4) {  // most other glyphs: one code point, copied as two overlapping pairs
      if (n != 0) {
        std::memcpy(bytes_, text.data(), 2);
        std::memcpy(bytes_ + n - 2, text.data() + n - 2, 2);
      }
      size_ = static_cast<std::uint8_t>(n);
      return;
    }
    if (n > kCapacity) {
      n = kCapacity;
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(bytes_, text.data(), n);
    size_ = static_cast<std::uint8_t>(n);
  }
  void assign(char c) {
    bytes_[0] = c;
    size_ = 1;
  }
  std::string_view view() const { return {bytes_, size_}; }
  bool empty() const { return size_ == 0; }
  friend bool operator==(const Glyph& a, const Glyph& b) { return a.view() == b.view(); }
  friend bool operator==(const Glyph& a, std::string_view b) { return a.view() == b; }

 private:
  char bytes_[kCapacity]{};
  std::uint8_t size_ = 0;
};

struct Cell {
  Glyph glyph{};  // empty in the continuation of a wide glyph
  CellStyle style{};
  friend bool operator==(const Cell&, const Cell&) = default;
};

// What a canvas was told, write by write, when it records (the UI benchmark's bare side writes
// the same cells from these).
struct CanvasRun {
  enum class Kind : std::uint8_t { fill, glyphs, background, attributes };
  Kind kind = Kind::fill;
  Rect area{};             // fill, background, attributes; glyphs: the first cell (x, y)
  CellStyle style{};       // fill: the whole style; glyphs: fg and attributes; background: bg
  std::vector<Glyph> glyphs{};  // glyphs: one a cell, from area.x on (empty: a wide glyph's second cell)
};

// The cells drawn and the ways to draw them. A backend decides what becomes of them (present()).
class Canvas {
 public:
  explicit Canvas(Size size = {}) { resize(size); }
  virtual ~Canvas() = default;

  // A new size; every cell blank.
  void resize(Size size);
  Size size() const { return size_; }
  // What is drawn at (x, y), inside the canvas.
  const Cell& at(int x, int y) const { return cells_[static_cast<std::size_t>(y) * size_.width + x]; }

  // A glyph of `columns` cells (1 or 2) at (x, y) over the background that is there. Parts outside
  // the canvas are left out; a wide glyph that is cut, or cut into, leaves spaces.
  void put(int x, int y, std::string_view glyph, int columns, TermColor fg, std::uint8_t attributes) {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(size_.width) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(size_.height)) {
      return;
    }
    const std::size_t at = static_cast<std::size_t>(y) * size_.width + x;
    // The common case: one cell over a cell of no wide glyph.
    if (columns == 1 && wide_[at] == kNarrow) {
      Cell& c = cells_[at];
      c.glyph.assign(glyph);
      c.style.fg = fg;
      c.style.attributes = attributes;
      if (recording_) [[unlikely]] recordGlyph(x, y, c);
      return;
    }
    putWide(x, y, glyph, columns, fg, attributes);
  }
  // The plain ASCII that `text` starts with (a character followed by a non-ASCII byte, which may
  // be a combining mark, is left for the caller), written from (x, y) with its cells within
  // columns [left, right); control characters take no cell. Returns the columns it took, and in
  // `used` the bytes it read.
  //
  // Inline for the common case, printable ASCII from x on inside [left, right) in a row without a
  // wide glyph, written as it is read; the rest goes on out of line.
  [[gnu::always_inline]] int putAscii(int x, int y, std::string_view text, int left, int right, TermColor fg,
                                      std::uint8_t attributes, std::size_t& used) {
    // Locals only in the loop: the glyphs' char stores may alias anything, members included.
    const int width = size_.width;
    left = left < 0 ? 0 : left;
    right = right > width ? width : right;
    const char* const bytes = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    if (x >= left && !recording_ && static_cast<unsigned>(y) < static_cast<unsigned>(size_.height) &&
        !rowHasWide_[static_cast<std::size_t>(y)]) {
      const std::size_t room = right > x ? static_cast<std::size_t>(right - x) : 0;
      const std::size_t limit = n < room ? n : room;
      Cell* c = cells_.data() + static_cast<std::size_t>(y) * width + x;
      while (i < limit) {
        const auto ch = static_cast<unsigned char>(bytes[i]);
        if (static_cast<unsigned char>(ch - 0x20) >= 0x5F) break;  // a control character or not ASCII
        c->glyph.assign(static_cast<char>(ch));
        c->style.fg = fg;
        c->style.attributes = attributes;
        ++c;
        ++i;
      }
      if (i == n) {
        used = n;
        return static_cast<int>(n);
      }
      // A character before a non-ASCII byte may start a cluster with it: the caller rewrites it.
      if (i > 0 && static_cast<unsigned char>(bytes[i]) >= 0x80) --i;
    }
    return putAsciiRest(x, y, text, left, right, fg, attributes, i, used);
  }
  // Spaces in `style` over `area` (clipped to the canvas).
  void fill(const Rect& area, const CellStyle& style);
  // Another background under what is drawn in `area`.
  void paintBackground(const Rect& area, TermColor background);
  // Adds attributes to what is drawn in `area`.
  void addAttributes(const Rect& area, std::uint8_t attributes);

  // The glyphs, one line per row, trailing spaces dropped (`kelto-preview --snapshot`).
  std::string text() const;
  // The glyphs of row `y` from `x`, `width` cells (continuations left out).
  std::string textAt(int x, int y, int width) const;

  // The same cells as `other`.
  void copyFrom(const Canvas& other) {
    size_ = other.size_;
    cells_ = other.cells_;
    wide_ = other.wide_;
    rowHasWide_ = other.rowHasWide_;
  }

  // Keeps every write in `runs` from now on (null: stops).
  void record(std::vector<CanvasRun>* runs) { recording_ = runs; }

  // Hands what was drawn to the backend's output (nothing for the in-memory one).
  virtual void present() {}

 protected:
  Cell& cell(int x, int y) { return cells_[static_cast<std::size_t>(y) * size_.width + x]; }

 private:
  void putWide(int x, int y, std::string_view glyph, int columns, TermColor fg, std::uint8_t attributes);
  // putAscii from byte `from` (= column x + from) on, cell by cell.
  int putAsciiRest(int x, int y, std::string_view text, int left, int right, TermColor fg, std::uint8_t attributes,
                   std::size_t from, std::size_t& used);
  void breakWide(int x, int y);
  void recordGlyph(int x, int y, const Cell& c);
  Rect clip(const Rect& area) const;

  // Per cell: whether it is the first or second cell of a wide glyph.
  static constexpr std::uint8_t kNarrow = 0, kWideLead = 1, kWideRest = 2;

  Size size_;
  std::vector<Cell> cells_;
  std::vector<std::uint8_t> wide_;
  // Per row: whether a wide glyph may be in it (set when one is put, cleared when the row is filled
  // whole), so that rows without one skip the search of `wide_`.
  std::vector<std::uint8_t> rowHasWide_;
  std::vector<CanvasRun>* recording_ = nullptr;
};

// The in-memory backend: the cells stay for tests, --snapshot and the benchmark to read.
class GridCanvas final : public Canvas {
 public:
  using Canvas::Canvas;
};

}  // namespace ui::terminal
