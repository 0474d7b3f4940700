#include "platform/ui/terminal/canvas.h"

#include <algorithm>
#include <cstring>

namespace ui::terminal {

void Canvas::resize(Size size) {
  size_ = {std::max(0, size.width), std::max(0, size.height)};
  cells_.assign(static_cast<std::size_t>(size_.width) * size_.height, Cell{});
  wide_.assign(cells_.size(), kNarrow);
  rowHasWide_.assign(static_cast<std::size_t>(size_.height), 0);
}

Rect Canvas::clip(const Rect& area) const { return area.intersection({0, 0, size_.width, size_.height}); }

// Before (x, y) is written: the wide glyph it belongs to becomes spaces.
void Canvas::breakWide(int x, int y) {
  static const Glyph space(" ");
  const std::size_t at = static_cast<std::size_t>(y) * size_.width + x;
  std::size_t lead;
  if (wide_[at] == kWideRest) {
    lead = at - 1;
  } else if (wide_[at] == kWideLead) {
    lead = at;
  } else {
    return;
  }
  cells_[lead].glyph = space;
  cells_[lead + 1].glyph = space;
  wide_[lead] = wide_[lead + 1] = kNarrow;
  if (recording_) {
    const int lx = static_cast<int>(lead % size_.width);
    recordGlyph(lx, y, cells_[lead]);
    recordGlyph(lx + 1, y, cells_[lead + 1]);
  }
}

void Canvas::putWide(int x, int y, std::string_view glyph, int columns, TermColor fg, std::uint8_t attributes) {
  breakWide(x, y);
  Cell& c = cell(x, y);
  c.style.fg = fg;
  c.style.attributes = attributes;
  if (columns < 2 || x + 1 >= size_.width) {
    c.glyph.assign(columns < 2 ? glyph : " ");  // a wide glyph cut by the edge: a space
    if (recording_) recordGlyph(x, y, c);
    return;
  }
  breakWide(x + 1, y);
  c.glyph.assign(glyph);
  Cell& next = cell(x + 1, y);
  next.glyph.assign(std::string_view());
  next.style.fg = fg;
  next.style.attributes = attributes;
  next.style.bg = c.style.bg;
  const std::size_t at = static_cast<std::size_t>(y) * size_.width + x;
  wide_[at] = kWideLead;
  wide_[at + 1] = kWideRest;
  rowHasWide_[static_cast<std::size_t>(y)] = 1;
  if (recording_) {
    recordGlyph(x, y, c);
    recordGlyph(x + 1, y, next);
  }
}

int Canvas::putAsciiRest(int x, int y, std::string_view text, int left, int right, TermColor fg,
                         std::uint8_t attributes, std::size_t from, std::size_t& used) {
  const int width = size_.width;
  if (static_cast<unsigned>(y) >= static_cast<unsigned>(size_.height)) right = left;
  const std::size_t start = static_cast<std::size_t>(y < 0 ? 0 : y) * width;
  Cell* const row = cells_.data() + start;
  const std::uint8_t* const wide = wide_.data() + start;
  const bool recording = recording_ != nullptr;
  const char* const bytes = text.data();
  const std::size_t n = text.size();
  int columns = static_cast<int>(from);
  std::size_t i = from;
  for (; i < n; ++i) {
    const auto ch = static_cast<unsigned char>(bytes[i]);
    if (ch >= 0x80 || (i + 1 < n && static_cast<unsigned char>(bytes[i + 1]) >= 0x80)) break;
    if (ch < 0x20 || ch == 0x7F) continue;
    const int cx = x + columns++;
    if (cx < left || cx >= right) continue;
    // Only stores to the cells: whether one belongs to a wide glyph is read from the small map.
    if (wide[cx] == kNarrow) [[likely]] {
      Cell& c = row[cx];
      c.glyph.assign(static_cast<char>(ch));
      c.style.fg = fg;
      c.style.attributes = attributes;
      if (recording) [[unlikely]] recordGlyph(cx, y, c);
    } else {
      putWide(cx, y, text.substr(i, 1), 1, fg, attributes);
    }
  }
  used = i;
  return columns;
}

// A glyph write joins the last run when it continues it (the next cell, the same style).
void Canvas::recordGlyph(int x, int y, const Cell& c) {
  auto& runs = *recording_;
  if (!runs.empty()) {
    auto& last = runs.back();
    if (last.kind == CanvasRun::Kind::glyphs && last.area.y == y &&
        last.area.x + static_cast<int>(last.glyphs.size()) == x && last.style.fg == c.style.fg &&
        last.style.attributes == c.style.attributes && last.style.bg == c.style.bg) {
      last.glyphs.push_back(c.glyph);
      return;
    }
  }
  runs.push_back({CanvasRun::Kind::glyphs, {x, y, 1, 1}, c.style, {c.glyph}});
}

namespace {
// Out of line, so that the cell is copied from memory: g++ otherwise splits a local cell into its
// fields and writes them back to the stack for every copy, a stalled store each time.
[[gnu::noinline]] void fillCells(Cell* row, int count, const Cell& blank) { std::fill_n(row, count, blank); }
}  // namespace

void Canvas::fill(const Rect& area, const CellStyle& style) {
  const Rect r = clip(area);
  if (r.width <= 0 || r.height <= 0) return;
  const Cell blank{Glyph(" "), style};
  for (int y = r.y; y < r.bottom(); ++y) {
    fillCells(&cell(r.x, y), r.width, blank);
    if (!rowHasWide_[static_cast<std::size_t>(y)]) continue;  // every cell of the row is narrow already
    // Wide glyphs cut by the area's edges become spaces; inside it there are none left.
    breakWide(r.x, y);
    const std::size_t after = static_cast<std::size_t>(y) * size_.width + r.right();
    if (r.right() < size_.width && wide_[after] == kWideRest) breakWide(r.right(), y);
    std::memset(wide_.data() + static_cast<std::size_t>(y) * size_.width + r.x, kNarrow, static_cast<std::size_t>(r.width));
    if (r.width == size_.width) rowHasWide_[static_cast<std::size_t>(y)] = 0;
  }
  if (recording_) recording_->push_back({CanvasRun::Kind::fill, r, style, {}});
}

void Canvas::paintBackground(const Rect& area, TermColor background) {
  const Rect r = clip(area);
  if (recording_ && r.width > 0 && r.height > 0) recording_->push_back({CanvasRun::Kind::background, r, {{}, background, 0}, {}});
  for (int y = r.y; y < r.bottom(); ++y) {
    Cell* row = &cell(r.x, y);
    for (int i = 0; i < r.width; ++i) row[i].style.bg = background;
  }
}

void Canvas::addAttributes(const Rect& area, std::uint8_t attributes) {
  const Rect r = clip(area);
  if (recording_ && r.width > 0 && r.height > 0) recording_->push_back({CanvasRun::Kind::attributes, r, {{}, {}, attributes}, {}});
  for (int y = r.y; y < r.bottom(); ++y) {
    Cell* row = &cell(r.x, y);
    for (int i = 0; i < r.width; ++i) row[i].style.attributes |= attributes;
  }
}

std::string Canvas::textAt(int x, int y, int width) const {
  std::string out;
  if (y < 0 || y >= size_.height) return out;
  for (int i = std::max(0, x); i < std::min(size_.width, x + width); ++i) out += at(i, y).glyph.view();
  return out;
}

std::string Canvas::text() const {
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
