#include "platform/ui/terminal/canvas.h"

#include <algorithm>

namespace ui::terminal {

GridCanvas::GridCanvas(Size size) { resize(size); }

void GridCanvas::resize(Size size) {
  size_ = {std::max(0, size.width), std::max(0, size.height)};
  cells_.assign(static_cast<std::size_t>(size_.width) * size_.height, Cell{});
}

Rect GridCanvas::clip(const Rect& area) const { return area.intersection({0, 0, size_.width, size_.height}); }

// Before (x, y) is written: a wide glyph it belongs to becomes spaces.
void GridCanvas::breakWide(int x, int y) {
  Cell& c = cell(x, y);
  if (c.glyph.empty() && x > 0) {
    Cell& lead = cell(x - 1, y);
    lead.glyph = " ";
    c.glyph = " ";
  } else if (x + 1 < size_.width && cell(x + 1, y).glyph.empty()) {
    cell(x + 1, y).glyph = " ";
  }
}

void GridCanvas::put(int x, int y, std::string_view glyph, int columns, const CellStyle& style) {
  if (y < 0 || y >= size_.height || x < 0 || x >= size_.width) return;
  breakWide(x, y);
  Cell& c = cell(x, y);
  c.style = style;
  if (columns < 2) {
    c.glyph.assign(glyph.data(), glyph.size());
    return;
  }
  if (x + 1 >= size_.width) {
    c.glyph = " ";  // a wide glyph cut by the edge
    return;
  }
  breakWide(x + 1, y);
  c.glyph.assign(glyph.data(), glyph.size());
  Cell& next = cell(x + 1, y);
  next.glyph.clear();
  next.style = style;
}

void GridCanvas::fill(const Rect& area, const CellStyle& style) {
  const Rect r = clip(area);
  if (r.width <= 0 || r.height <= 0) return;
  for (int y = r.y; y < r.bottom(); ++y) {
    if (cell(r.x, y).glyph.empty()) breakWide(r.x, y);
    if (r.right() < size_.width && cell(r.right(), y).glyph.empty()) breakWide(r.right(), y);
    Cell* row = &cell(r.x, y);
    for (int i = 0; i < r.width; ++i) {
      row[i].glyph = " ";
      row[i].style = style;
    }
  }
}

void GridCanvas::paintBackground(const Rect& area, TermColor background) {
  const Rect r = clip(area);
  for (int y = r.y; y < r.bottom(); ++y) {
    Cell* row = &cell(r.x, y);
    for (int i = 0; i < r.width; ++i) row[i].style.bg = background;
  }
}

void GridCanvas::addAttributes(const Rect& area, std::uint8_t attributes) {
  const Rect r = clip(area);
  for (int y = r.y; y < r.bottom(); ++y) {
    Cell* row = &cell(r.x, y);
    for (int i = 0; i < r.width; ++i) row[i].style.attributes |= attributes;
  }
}

std::string GridCanvas::textAt(int x, int y, int width) const {
  std::string out;
  if (y < 0 || y >= size_.height) return out;
  for (int i = std::max(0, x); i < std::min(size_.width, x + width); ++i) out += at(i, y).glyph;
  return out;
}

std::string GridCanvas::text() const {
  std::string out;
  for (int y = 0; y < size_.height; ++y) {
    std::string line = textAt(0, y, size_.width);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace ui::terminal
