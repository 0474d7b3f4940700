/*
 * Draws a laid-out display into a grid of terminal cells, with one Frame object for a call of
 * Painter::draw. The viewport is placed first, since the shift from window to canvas cells comes
 * from it; the layers follow from the bottom up, then the popup, the key help and the status line.
 * Elements are drawn in index order, and what a parent hands down (colour, attributes, being
 * hidden) travels through the painter's inherited_ array, so parents have to come before their
 * children. Marks that children would paint over wait in overlays_ until their layer is done.
 * Cursor, status text and scroll state go back in FrameResult.
 */
#include "platform/ui/terminal/painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/ui/nodes/text_metrics.h"
#include "platform/ui/terminal/glyphs.h"

namespace ui::terminal {
namespace {

// drawStatus takes its byte count as its width in columns, so it has to stay plain ASCII.
constexpr std::string_view kKeysHint = "Tab next  Enter press  Esc close  F1 keys  Ctrl-Q quit";

// The codes below the space, and DEL. They take no column, so redacted text leaves them out
// instead of drawing a mark for them.
bool isControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Null for an element that isn't a node and for a node without modifiers, so callers test the
// pointer first.
const Modifiers* modifiersOf(const Element& e) {
  return e.type == ElementType::node && e.node && e.node->modifiers ? e.node->modifiers.get() : nullptr;
}

// The first child element of `index`, if it has one.
const Element* firstChild(const Layout& layout, int index) {
  // Relies on a first child being stored right behind its parent: one look at index + 1 settles
  // it, and the size check covers the last element.
  const auto next = static_cast<std::size_t>(index) + 1;
  if (next < layout.elements.size() && layout.elements[next].parent == index) return &layout.elements[next];
  return nullptr;
}

}  // namespace

// One frame being drawn.
class Frame {
 public:
  // The painter's mapper must already be at options.depth, as the table of semantic colours is
  // filled from it here. The display, key map, canvas and options are held by reference or pointer
  // and have to outlive the frame.
  Frame(Painter& painter, const Display& display, const KeyMap* keys, Canvas& canvas, const FrameOptions& options)
      : painter_(painter),
        display_(display),
        layout_(display.layout()),
        keys_(keys),
        canvas_(canvas),
        options_(options),
        glyphs_(glyphs(options.unicode)),
        appearance_(display.environment().appearance),
        lowColor_(options.depth == ColorDepth::none || options.depth == ColorDepth::eight),
        overlays_(painter.overlays_) {
    for (std::size_t i = 0; i < semantic_.size(); ++i) {
      semantic_[i] = painter.mapper_.map(semanticColor(static_cast<SemanticColor>(i), appearance_));
    }
  }

  // Good for one call per Frame, as result_ is moved out at the end. The first steps depend on
  // each other: placeViewport needs area_, shift_ needs the origin it sets, and toCanvas and
  // clipOf need shift_.
  FrameResult draw() {
    const Size size = canvas_.size();
    // The last row is kept for the status line: 24 rows leave 23 for the window. A canvas without
    // rows gives an empty area, not a negative one.
    area_ = {0, 0, size.width, std::max(0, size.height - (options_.statusLine ? 1 : 0))};
    placeViewport();
    result_.origin = painter_.origin_;
    // With the viewport's origin at (15, 0) the shift is (-15, 0), so window column 20 lands in
    // canvas column 5.
    shift_ = {area_.x - painter_.origin_.x, area_.y - painter_.origin_.y};

    // The window on its background, the terminal's own around it.
    const Rect window = toCanvas({0, 0, layout_.window.width, layout_.window.height}).intersection(area_);
    // Four strips surround the window: above and below at full width, then left and right at the
    // window's height. With the window's own fill they cover the canvas, so cells of the frame
    // before don't show through.
    const CellStyle none{};
    canvas_.fill({0, 0, size.width, window.y}, none);
    canvas_.fill({0, window.bottom(), size.width, size.height - window.bottom()}, none);
    canvas_.fill({0, window.y, window.x, window.height}, none);
    canvas_.fill({window.right(), window.y, size.width - window.right(), window.height}, none);
    canvas_.fill(window, {color(SemanticColor::primary), color(SemanticColor::windowBackground), 0});

    auto& inherited = painter_.inherited_;
    // One fresh entry per element; assign reuses the vector's memory where it is large enough.
    inherited.assign(layout_.elements.size(), Painter::Inherited{});
    for (std::size_t l = 0; l < layout_.layers.size(); ++l) {
      const Layer& layer = layout_.layers[l];
      // Comes before the layer's own elements, so it dims just what the layers below have drawn.
      if (l > 0 && layer.modal) canvas_.addAttributes(area_, kDim);  // what a sheet or alert covers
      // The buffer is the painter's and still holds the marks of the layer before, or of the last
      // frame.
      overlays_.clear();
      for (int i = layer.first; i < layer.end; ++i) drawElement(i);
      // After the layer's elements, so that no child covers a mark, and before the next layer, so
      // that a sheet covers the marks beneath it.
      for (const auto& o : overlays_) putGlyph(o.x, o.y, o.glyph, 1, o.style, area_);
    }
    if (keys_ && keys_->popup()) drawPopup();
    if (keys_ && keys_->helpShown()) drawHelp();
    if (options_.statusLine && size.height > 0) drawStatus(size);
    return std::move(result_);  // the frame ends here
  }

 private:
  using Overlay = Painter::Overlay;

  // --- geometry ------------------------------------------------------------------------------

  void placeViewport() {
    // A reference, so the new origin is kept for the next frame: the viewport moves on from where
    // it was, and no further than its target needs.
    Point& origin = painter_.origin_;
    const Size window = layout_.window;
    std::optional<Rect> target;
    focused_ = display_.focusedElement();
    const auto focused = focused_;
    if (focused) target = layout_.elements[*focused].bounds;
    const int topLayer = static_cast<int>(layout_.layers.size()) - 1;
    // Focus that isn't in the top layer doesn't count while a sheet or the like is up; the top
    // layer's frame is brought into view instead.
    if (topLayer > 0 && (!focused || layout_.elements[*focused].layer != topLayer)) {
      target = layout_.layers.back().frame;
    }
    if (keys_) {
      // Comes last, so an open popup wins over both the focus and the top layer.
      if (auto popup = keys_->popupFrame()) target = *popup;
    }
    // Moves `at` as little as needed to show the target, on one axis. With room 20 in a whole of
    // 50, at 0 and a target of 5 from 30: 35 lies past 20, so `at` becomes 15 and columns 15 to 34
    // show.
    auto follow = [](int& at, int room, int whole, int from, int length) {
      if (whole <= room) {
        at = 0;
        return;
      }
      // The window or the terminal may have changed size since the last frame, so the old origin
      // is brought into range first.
      at = std::clamp(at, 0, whole - room);
      // The length is cut to the room, so that a target larger than the viewport shows from its
      // start.
      if (from + std::min(length, room) > at + room) at = from + std::min(length, room) - room;
      if (from < at) at = from;
      at = std::clamp(at, 0, whole - room);
    };
    // Without a target, position and length are 0, which takes the viewport back to the window's
    // corner.
    follow(origin.x, area_.width, window.width, target ? target->x : 0, target ? target->width : 0);
    follow(origin.y, area_.height, window.height, target ? target->y : 0, target ? target->height : 0);
    // drawStatus reads this to decide whether to tell which lines are in view.
    result_.scrolled = window.width > area_.width || window.height > area_.height;
  }

  // Moves without clipping: the result can lie partly or wholly off the canvas, so callers
  // intersect it or pass a clip along.
  Rect toCanvas(const Rect& r) const {
    return {r.x + shift_.x, r.y + shift_.y, r.width, r.height};
  }

  // What of the element's clip shows on the canvas. Every element asks, mostly for the clip of the
  // one before: the last answer is kept.
  Rect clipOf(const Element& e) {
    // Comparing bytes holds as long as Rect is plain numbers without padding. The kept answer is
    // also bound to shift_ and area_, which stay fixed while elements are drawn.
    if (std::memcmp(&e.clip, &lastClip_, sizeof(Rect)) == 0) return lastCanvasClip_;  // two loads, not four
    // The intersection is taken in window cells and moved at the end. With the origin at 15, an
    // area 20 wide and a clip from 10 to 40 in a window of 50: left is 15, right is 35, which
    // gives canvas columns 0 to 19.
    const int ox = -shift_.x, oy = -shift_.y;
    const int left = std::max({e.clip.x, 0, area_.x + ox}), top = std::max({e.clip.y, 0, area_.y + oy});
    const int right = std::min({e.clip.right(), layout_.window.width, area_.right() + ox});
    const int bottom = std::min({e.clip.bottom(), layout_.window.height, area_.bottom() + oy});
    lastClip_ = e.clip;
    // Rects that don't meet would give a negative size; it becomes 0, an empty clip in which
    // putGlyph and repeat draw nothing.
    lastCanvasClip_ = {left - ox, top - oy, std::max(0, right - left), std::max(0, bottom - top)};
    return lastCanvasClip_;
  }

  // --- colours and styles ------------------------------------------------------------------------

  // The layer's colours at this frame's appearance and depth, looked up once a frame.
  TermColor color(SemanticColor c) const { return semantic_[static_cast<std::size_t>(c)]; }
  // For colours set on elements, runs and rows: these go through the mapper at each use, unlike
  // the semantic ones in the table.
  TermColor color(Rgb c) { return painter_.mapper_.map(c); }

  // The first match wins: the element's own colour, then its secondary or tertiary style, then
  // what the parent handed down, then primary. A secondary text in a prominent button is therefore
  // secondary, not the button's label colour.
  TermColor foregroundOf(const Element& e, const Painter::Inherited& in) {
    if (e.color) return color(e.color->resolve(appearance_));
    if (e.style == HierarchicalStyle::secondary) return color(SemanticColor::secondary);
    if (e.style == HierarchicalStyle::tertiary) return color(SemanticColor::placeholder);
    if (in.hasForeground()) return in.foreground();
    return color(SemanticColor::primary);
  }
  // Sets the colour for the children through `in`. The element's own style was worked out before
  // and doesn't change.
  void handDown(Painter::Inherited& in, SemanticColor c) const { in.setForeground(color(c)); }

  // Cells have one size, so large and heavy fonts show as bold and captions as dim. The two don't
  // exclude each other: a semibold caption gets both.
  static std::uint8_t fontAttributes(const std::optional<Font>& font) {
    if (!font) return 0;
    using S = Font::Style;
    const S style = font->style;
    // Font::drawsBold, inline: every element with a font asks.
    const bool bold = style == S::largeTitle || style == S::title || style == S::title2 || style == S::title3 ||
                      style == S::headline || font->weight >= FontWeight::semibold;
    std::uint8_t a = bold ? kBold : 0;
    if (style == S::caption || style == S::caption2) a |= kDim;
    return a;
  }

  // drawElement adds these to the inherited attributes, so a disabled or half-transparent parent
  // dims its descendants too, down to the next presentation, which clears them.
  static std::uint8_t ownAttributes(const Element& e) {
    std::uint8_t a = fontAttributes(e.font);
    if (e.disabled || e.opacity < 1) a |= kDim;
    if (e.style && *e.style != HierarchicalStyle::primary) a |= kDim;
    return a;
  }

  // --- cells -------------------------------------------------------------------------------------

  // A glyph within `clip`, over the background drawn there.
  void putGlyph(int x, int y, std::string_view glyph, int columns, const CellStyle& style, const Rect& clip) {
    // The right and bottom edges are exclusive: a clip from 0 with width 10 takes columns 0 to 9.
    if (y < clip.y || y >= clip.bottom() || x < clip.x || x >= clip.right()) return;
    // The second half would land outside the clip, on cells that belong to something else, so a
    // blank takes the one column left.
    if (columns == 2 && x + 1 >= clip.right()) {
      canvas_.put(x, y, " ", 1, style.fg, style.attributes);  // a wide glyph cut by the clip
      return;
    }
    canvas_.put(x, y, glyph, columns, style.fg, style.attributes);
  }

  // `count` copies of a one-column glyph from (x, y) on to the right, within `clip`.
  void repeat(int x, int y, std::string_view glyph, int count, const CellStyle& style, const Rect& clip) {
    if (y < clip.y || y >= clip.bottom()) return;
    // Both ends are cut before the loop: 5 copies from column -2 in a clip from 0 fill columns 0
    // to 2. A count of 0 or less draws nothing.
    const int to = std::min(x + count, clip.right());
    for (int cx = std::max(x, clip.x); cx < to; ++cx) canvas_.put(cx, y, glyph, 1, style.fg, style.attributes);
  }

  // Writes `text` from (x, y) within `clip`; returns the columns it takes.
  int text(int x, int y, std::string_view s, const Rect& clip, const CellStyle& style, bool redacted = false) {
    // Brackets, spaces, a date's digits: one printable character, without the run's setup.
    if (s.size() == 1 && !redacted && static_cast<unsigned char>(s[0] - 0x20) < 0x5F) {
      putGlyph(x, y, s, 1, style, clip);
      return 1;
    }
    // A row outside the clip gets an empty range of columns: nothing is written, but the width is
    // still counted for the caller.
    const int right = y >= clip.y && y < clip.bottom() ? clip.right() : clip.x;
    // Redacted text can't use putAscii, which would write the characters themselves.
    if (redacted) return textFrom(x, y, s, 0, clip, right, style, true);
    std::size_t used = 0;
    const int columns = canvas_.putAscii(x, y, s, clip.x, right, style.fg, style.attributes, used);
    // `used` tells how many bytes putAscii took. If some are left, textFrom goes on from that byte
    // and that column.
    if (used == s.size()) return columns;
    return columns + textFrom(x + columns, y, s, used, clip, right, style, false);
  }

  // The rest of `text` from byte `i` (at column x): runs of ASCII and the grapheme clusters
  // between them.
  int textFrom(int x, int y, std::string_view s, std::size_t i, const Rect& clip, int right, const CellStyle& style,
               bool redacted) {
    // x runs on past the clip, so the result is the full width of the text and callers can place
    // what follows it.
    const int start = x;
    while (i < s.size()) {
      if (!redacted) {
        std::size_t used = 0;
        x += canvas_.putAscii(x, y, s.substr(i), clip.x, right, style.fg, style.attributes, used);
        i += used;
        if (i == s.size()) break;
      } else if (static_cast<unsigned char>(s[i]) < 0x80 &&
                 (i + 1 == s.size() || static_cast<unsigned char>(s[i + 1]) < 0x80)) {
        // An ASCII character before another ASCII byte, or at the end, stands by itself: one mark,
        // one column. One before a non-ASCII byte may carry a combining mark and is left to the
        // clusters below.
        if (!isControlCharacter(static_cast<unsigned char>(s[i]))) putGlyph(x++, y, glyphs_.redacted, 1, style, clip);
        ++i;
        continue;
      }
      // Anything else: by grapheme cluster, up to the next plain ASCII character.
      std::size_t end = i + 1;
      // Stops at an ASCII byte only if the next byte is ASCII too, or there is none. In "é!"
      // written as e, a two-byte accent and '!', the piece is the first three bytes, so the accent
      // stays with its letter. Starting at i + 1 makes the loop advance in any case.
      while (end < s.size() && !(static_cast<unsigned char>(s[end]) < 0x80 &&
                                 (end + 1 == s.size() || static_cast<unsigned char>(s[end + 1]) < 0x80))) {
        ++end;
      }
      const std::string_view piece = s.substr(i, end - i);
      for (const auto& g : graphemes(piece)) {
        const int columns = g.columns;
        // Clusters without a width have no cell to go to.
        if (columns <= 0) continue;
        if (redacted) {
          // One mark per column, so a wide character takes two and redacted text is as wide as the
          // real one.
          for (int k = 0; k < columns; ++k) putGlyph(x + k, y, glyphs_.redacted, 1, style, clip);
        } else {
          putGlyph(x, y, piece.substr(g.begin, g.end - g.begin), columns, style, clip);
        }
        x += columns;
      }
      i = end;
    }
    return x - start;
  }

  // The edges leave out the corners: a box 10 wide has 8 horizontal glyphs between two corner
  // glyphs. The inside isn't touched; callers fill it beforehand.
  void box(const Rect& r, const CellStyle& style, const Rect& clip) {
    // Opposite edges would fall on the same cells.
    if (r.width < 2 || r.height < 2) return;
    repeat(r.x + 1, r.y, glyphs_.horizontal, r.width - 2, style, clip);
    repeat(r.x + 1, r.bottom() - 1, glyphs_.horizontal, r.width - 2, style, clip);
    for (int y = r.y + 1; y < r.bottom() - 1; ++y) {
      putGlyph(r.x, y, glyphs_.vertical, 1, style, clip);
      putGlyph(r.right() - 1, y, glyphs_.vertical, 1, style, clip);
    }
    putGlyph(r.x, r.y, glyphs_.topLeft, 1, style, clip);
    putGlyph(r.right() - 1, r.y, glyphs_.topRight, 1, style, clip);
    putGlyph(r.x, r.bottom() - 1, glyphs_.bottomLeft, 1, style, clip);
    putGlyph(r.right() - 1, r.bottom() - 1, glyphs_.bottomRight, 1, style, clip);
  }

  // --- elements ------------------------------------------------------------------------------------

  void drawElement(int index) {
    const Element& e = layout_.elements[index];
    auto& inherited = painter_.inherited_;
    // A copy of the parent's entry, already filled in because the parent was drawn earlier. Each
    // way out of this method stores it under `index`, or the children would start from a blank
    // entry.
    Painter::Inherited in = e.parent >= 0 ? inherited[e.parent] : Painter::Inherited{};
    if (in.hidden() || e.opacity <= 0) {
      // The children find this in their parent's entry and hide as well, so one transparent
      // element takes its entire subtree away.
      in.hide();
      inherited[index] = in;
      return;
    }
    // Comes before the test for containers, so a stack that draws nothing still passes on being
    // disabled or dimmed.
    in.addAttributes(ownAttributes(e));
    if (e.type == ElementType::node && drawsNothing(e.kind)) {
      inherited[index] = in;
      return;
    }
    const Rect clip = clipOf(e);
    const Rect frame = toCanvas(e.frame);
    // Worked out before the cases below change `in`: what they hand down is for the children.
    CellStyle style{foregroundOf(e, in), {}, in.attributes()};

    switch (e.type) {
      case ElementType::sheet:
      case ElementType::alert:
      case ElementType::popover: {
        // Bounded by the area, not by the element's clip.
        const Rect whole = toCanvas(e.frame).intersection(area_);
        const auto background =
            e.type == ElementType::popover ? SemanticColor::controlBackground : SemanticColor::windowBackground;
        canvas_.fill(whole, {color(SemanticColor::primary), color(background), 0});
        box(toCanvas(e.frame), {color(SemanticColor::separator), {}, 0}, area_);
        if (e.type == ElementType::alert) {
          // The title goes in the row under the top border, between the side borders; a frame
          // narrower than 2 leaves it no room.
          const Rect inside{frame.x + 1, frame.y + 1, std::max(0, frame.width - 2), 1};
          text(inside.x, inside.y, e.text, inside.intersection(area_), {color(SemanticColor::primary), {}, kBold});
        }
        in.clearAttributes();  // a presentation starts afresh
        inherited[index] = in;
        return;
      }
      case ElementType::section:
        text(frame.x, frame.y, e.text, clip.intersection(frame), {color(SemanticColor::secondary), {}, kBold});
        inherited[index] = in;
        return;
      case ElementType::row:
        drawRow(e, frame, clip, in);
        inherited[index] = in;
        return;
      case ElementType::moreRows:
        moreRowsMark(e);
        inherited[index] = in;
        return;
      case ElementType::node:
        break;
    }

    switch (e.kind) {
      case Kind::text:
      case Kind::label:
        drawText(index, e, frame, clip, style);
        break;
      case Kind::image:
        drawImage(e, frame, clip, style);
        break;
      case Kind::color:
        drawColor(e, frame, clip);
        break;
      case Kind::divider:
        drawDivider(e, frame, clip);
        break;
      case Kind::button:
        drawButton(e, frame, clip, style, in);
        break;
      case Kind::textField:
        drawField(e, frame, clip);
        break;
      case Kind::toggle:
        drawToggle(e, frame, clip, style);
        break;
      case Kind::slider:
        drawSlider(index, e, frame, clip, style);
        break;
      case Kind::picker:
        drawPicker(e, frame, clip, style);
        break;
      case Kind::tabView:
        drawTabs(e, frame, clip, style);
        break;
      case Kind::menu:
        if (e.focused) {
          // The children are drawn later with attributes of their own, so the reversal is put on
          // the cells and also handed down; without the second, the label would stand out from the
          // rest of the menu.
          canvas_.addAttributes(frame.intersection(clip), kReverse);
          in.addAttributes(kReverse);
        }
        putGlyph(frame.right() - 1, frame.y, glyphs_.dropDown, 1, style, clip);
        break;
      case Kind::datePicker:
        drawDate(e, frame, clip, style);
        break;
      case Kind::progressView:
        drawProgress(e, frame, clip, style);
        break;
      case Kind::groupBox:
        // Filled before the children come, which then draw on top of it.
        canvas_.fill(frame.intersection(clip), {style.fg, color(SemanticColor::controlBackground), 0});
        box(frame, {color(SemanticColor::separator), {}, 0}, clip);
        break;
      case Kind::scrollView:
        scrollMarks(index, e, frame, clip);
        break;
      case Kind::table:
        drawTable(e, frame, clip, style);
        break;
      default:
        break;
    }
    inherited[index] = in;
  }

  // Containers without a look of their own: drawElement stores what they hand down and skips the
  // clip and the colours. A kind that gets a case in drawElement's switch must not be listed here.
  static bool drawsNothing(Kind kind) {
    switch (kind) {
      case Kind::empty:
      case Kind::group:
      case Kind::view:
      case Kind::vstack:
      case Kind::hstack:
      case Kind::zstack:
      case Kind::spacer:
      case Kind::lazyVStack:
        return true;
      default:
        return false;
    }
  }

  [[gnu::always_inline]] void drawText(int index, const Element& e, const Rect& frame, const Rect& clip,
                                       const CellStyle& style) {
    int left = frame.x;
    if (e.kind == Kind::label) {
      const Element* icon = firstChild(layout_, index);
      // The text starts one column after the icon: an icon 2 wide puts it at frame.x + 3.
      left += (icon ? icon->bounds.width : 0) + 1;
    }
    const int width = frame.right() - left;
    const auto lines = layout_.linesOf(e);
    for (std::size_t n = 0; n < lines.size(); ++n) {
      const TextLine& line = lines[n];
      int x = left;
      // A line of 5 columns in a width of 10 moves 2 to the right, or 5 if trailing. A line wider
      // than the frame starts at the left edge and is cut on the right.
      if (e.textAlignment == TextAlignment::center) x += std::max(0, width - line.columns) / 2;
      if (e.textAlignment == TextAlignment::trailing) x += std::max(0, width - line.columns);
      const int y = frame.y + static_cast<int>(n);
      for (const auto& span : layout_.spansOf(line)) {
        CellStyle s = style;
        // A span whose index is outside the runs keeps the element's own style.
        if (e.runs && span.run < e.runs->size()) {
          const TextRun& run = (*e.runs)[span.run];
          if (run.color) s.fg = color(run.color->resolve(appearance_));
          // Adds to the element's attributes and takes none away, so a run in a regular font
          // inside a bold text stays bold.
          if (run.font) s.attributes |= fontAttributes(run.font);
        }
        // The full width counts, cut or not, so the next span lands in its proper place even if
        // this one starts left of the clip.
        x += text(x, y, span.text, clip, s, e.redacted);
      }
    }
  }

  void drawImage(const Element& e, const Rect& frame, const Rect& clip, const CellStyle& style) {
    // std::get throws if the payload holds another type, so an element's kind and its payload have
    // to agree, here and in the other drawing methods.
    const auto& image = std::get<ImageData>(*e.node->payload);
    const Rect bounds = toCanvas(e.bounds);
    if (image.source == ImageData::Source::system) {
      // A symbol is a single glyph in the first row, however large its frame.
      const Rect r = clip.intersection(bounds).intersection({frame.x, frame.y, frame.width, std::min(frame.height, 1)});
      if (frame.width > 0) putGlyph(frame.x, frame.y, symbolGlyph(image.symbol, options_.unicode), 1, style, r);
      return;
    }
    // The text stands for the picture on its first line, from where the picture starts. A
    // picture scaled to fit can take fewer cells than its frames offer: the text may use the
    // rest (moved left as far as needed). Where the brackets leave no room for the whole text,
    // it shows without them; only a text longer than the room is cut.
    std::string_view placeholder = image.source == ImageData::Source::resource ? std::string_view(e.text) : "[img]";
    if (frame.width <= 0 || frame.height <= 0) return;
    int columns = textColumns(placeholder);
    // "[photo]" takes 7 columns; in 5 it shows as "photo", in 4 it keeps its brackets and is cut.
    // The size test keeps a bare "[]" from becoming empty.
    if (columns > bounds.width && columns - 2 <= bounds.width && placeholder.size() > 2 && placeholder.front() == '[' && placeholder.back() == ']') {
      placeholder = placeholder.substr(1, placeholder.size() - 2);
      columns -= 2;
    }
    // With bounds from 10 to 20, the frame at 12 and 9 columns of text, the start moves left to
    // 11. A text wider than the bounds starts at their left edge.
    const int x = std::max(bounds.x, std::min(frame.x, bounds.right() - columns));
    text(x, frame.y, placeholder, clip.intersection(bounds).intersection({bounds.x, frame.y, bounds.width, 1}), style);
  }

  void drawColor(const Element& e, const Rect& frame, const Rect& clip) {
    // Without colours there is nothing to show, and a fill would wipe out what is already there.
    if (options_.depth == ColorDepth::none) return;
    const auto& fill = std::get<ColorData>(*e.node->payload).color;
    if (fill.isClear()) return;
    const TermColor bg = color(fill.resolve(appearance_));
    // A background of its parent recolours what is drawn there; a colour as content fills.
    bool background = false;
    if (e.parent >= 0) {
      // The colour is a background if one of its parent's background modifiers holds this very
      // node; nodes are compared by address, not by colour.
      if (const Modifiers* m = modifiersOf(layout_.elements[e.parent])) {
        for (const auto& lm : m->layout) {
          if (lm.type == LayoutModifier::Type::background && lm.content && lm.content->data() == e.node) background = true;
        }
      }
    }
    const Rect r = toCanvas(e.bounds).intersection(clip);
    (void)frame;
    if (background) {
      canvas_.paintBackground(r, bg);
    } else {
      // The foreground gets the same colour as the background.
      canvas_.fill(r, {bg, bg, 0});
    }
  }

  void drawDivider(const Element& e, const Rect& frame, const Rect& clip) {
    const CellStyle s{color(SemanticColor::separator), {}, 0};
    // In a row of things the divider stands upright; elsewhere it lies flat. The type is tested
    // too, as the kind counts for nodes.
    const bool vertical = e.parent >= 0 && layout_.elements[e.parent].kind == Kind::hstack &&
                          layout_.elements[e.parent].type == ElementType::node;
    if (vertical) {
      for (int y = frame.y; y < frame.bottom(); ++y) putGlyph(frame.x, y, glyphs_.vertical, 1, s, clip);
    } else {
      repeat(frame.x, frame.y, glyphs_.horizontal, frame.width, s, clip);
    }
  }

  // `style` is a copy for the brackets; the label is a child, so whatever it should look like has
  // to go through `in`.
  void drawButton(const Element& e, const Rect& frame, const Rect& clip, CellStyle style, Painter::Inherited& in) {
    const Rect r = frame.intersection(clip);
    switch (e.buttonStyle) {
      case ButtonStyle::plain:
        break;
      case ButtonStyle::borderless:
        // A colour set on the button itself takes precedence over the accent.
        if (!e.color) handDown(in, SemanticColor::accent);
        break;
      case ButtonStyle::borderedProminent:
        if (!lowColor_) {
          // The fill has to come before the brackets, which it would otherwise erase.
          canvas_.fill(r, {color(SemanticColor::accentLabel), color(SemanticColor::accent), in.attributes()});
          handDown(in, SemanticColor::accentLabel);
          style.fg = color(SemanticColor::accentLabel);
        } else {
          // With eight colours or none, bold takes the place of the accent fill.
          in.addAttributes(kBold);
          style.attributes |= kBold;
        }
        [[fallthrough]];
      default:
        putGlyph(frame.x, frame.y, "[", 1, style, clip);
        putGlyph(frame.right() - 1, frame.y, "]", 1, style, clip);
        break;
    }
    if (e.focused) {
      // Reverses the brackets and the fill already drawn; the label comes later and gets the same
      // through `in`.
      canvas_.addAttributes(r, kReverse);
      in.addAttributes(kReverse);
    }
  }

  void drawField(const Element& e, const Rect& measured, const Rect& clip) {
    const auto& field = std::get<TextFieldData>(*e.node->payload);
    // An editor measures as many lines as its text takes; a fixed frame around it shows fewer.
    const Rect frame = field.multiline ? measured.intersection(toCanvas(e.bounds)) : measured;
    const std::uint8_t underline = e.focused ? kUnderline : 0;
    const std::uint8_t dim = e.disabled ? kDim : 0;
    // Covers the entire field, so the underline of a focused one runs on past its text.
    canvas_.fill(frame.intersection(clip), {color(SemanticColor::primary), color(SemanticColor::controlBackground),
                                            static_cast<std::uint8_t>(underline | dim)});
    if (e.text.empty()) {
      // An empty field shows its title as the placeholder, with the caret on its first cell.
      text(frame.x, frame.y, field.title, clip.intersection(frame),
           {color(SemanticColor::placeholder), {}, static_cast<std::uint8_t>(underline | dim)});
      if (e.focused) result_.cursor = Point{frame.x, frame.y};
      return;
    }
    const Rect inside = clip.intersection(frame);
    const CellStyle s{e.color ? color(e.color->resolve(appearance_)) : color(SemanticColor::primary), {},
                      static_cast<std::uint8_t>(underline | dim)};
    if (field.multiline) {
      drawEditor(e, frame, inside, s);
      return;
    }
    if (!e.focused) {
      text(frame.x, frame.y, e.text, inside, s, e.redacted);
      return;
    }
    // Scrolled sideways to keep the caret in view.
    const auto clusters = graphemes(e.text);
    // The caret counts grapheme clusters, not bytes, and is held to the text's length.
    const std::size_t caret = std::min(display_.caret(), clusters.size());
    int caretColumn = 0;
    for (std::size_t i = 0; i < caret; ++i) caretColumn += clusters[i].columns;
    // Drops whole clusters from the left until the caret fits, with a cell of its own behind the
    // last character. In a field 10 wide with the caret at column 12, three single-column clusters
    // go and the caret shows in the tenth cell.
    std::size_t first = 0;
    int skipped = 0;
    while (first < clusters.size() && caretColumn - skipped > frame.width - 1) skipped += clusters[first++].columns;
    // Nothing is left if all clusters were dropped, as in a field one column wide with the caret
    // at the end.
    const std::size_t from = first < clusters.size() ? clusters[first].begin : e.text.size();
    text(frame.x, frame.y, std::string_view(e.text).substr(from), inside, s, e.redacted);
    result_.cursor = Point{frame.x + caretColumn - skipped, frame.y};
  }

  // A multi-line editor: its text over the lines of its frame, each paragraph wrapped to the
  // frame's width as the layout wraps it, scrolled down to keep the caret's line in view. (The
  // lines are wrapped here from the element's own text, so that the views point into it.)
  void drawEditor(const Element& e, const Rect& frame, const Rect& inside, const CellStyle& s) {
    struct Line {
      std::size_t begin;      // byte offset in the text
      std::string_view text;  // what it shows
    };
    const std::string_view all = e.text;
    std::vector<Line> lines;
    std::vector<TextLine> wrapped;
    std::vector<TextSpan> spans;
    // One paragraph per turn. The loop ends after the paragraph that reaches the end of the text,
    // not at the last line break, so "ab" and a break give two lines and the caret can stand on
    // the empty one.
    for (std::size_t at = 0;;) {
      const std::size_t end = std::min(all.find('\n', at), all.size());
      const std::string_view paragraph[1] = {all.substr(at, end - at)};
      wrapped.clear();
      spans.clear();
      // The wrapping width is at least 1, even for a frame without columns.
      wrapText(paragraph, std::max(frame.width, 1), 0, wrapped, spans);
      std::size_t from = at;
      for (const TextLine& line : wrapped) {
        // A line without spans has no text to take an offset from; it gets the end of the line
        // before it, or the paragraph's start.
        if (line.spanCount == 0) {
          lines.push_back({from, {}});
          continue;
        }
        // Runs from the start of the first span to the end of the last, so whatever lies between
        // spans stays in the line.
        const std::string_view first = spans[line.firstSpan].text, last = spans[line.firstSpan + line.spanCount - 1].text;
        const auto begin = static_cast<std::size_t>(first.data() - all.data());
        const auto stop = static_cast<std::size_t>(last.data() + last.size() - all.data());
        lines.push_back({begin, all.substr(begin, stop - begin)});
        from = stop;
      }
      // A paragraph that wraps to nothing still takes a line, which keeps blank lines visible.
      if (wrapped.empty()) lines.push_back({at, {}});
      if (end == all.size()) break;
      at = end + 1;
    }
    std::size_t caretLine = 0, top = 0;
    int caretColumn = 0;
    if (e.focused) {
      const auto clusters = graphemes(all);
      const std::size_t caret = std::min(display_.caret(), clusters.size());
      const std::size_t caretByte = caret < clusters.size() ? clusters[caret].begin : all.size();
      // Picks the last line that begins at or before the caret, so at the seam of two wrapped
      // lines the caret goes to the start of the lower one.
      for (std::size_t i = 0; i < lines.size() && lines[i].begin <= caretByte; ++i) caretLine = i;
      const Line& line = lines[caretLine];
      // A caret beyond what the line shows is placed at the line's end.
      const std::size_t upTo = std::min(caretByte, line.begin + line.text.size());
      caretColumn = textColumns(all.substr(line.begin, upTo - line.begin));
      const auto height = static_cast<std::size_t>(std::max(frame.height, 1));
      if (caretLine >= height) top = caretLine - height + 1;
    }
    for (int row = 0; row < frame.height && top + static_cast<std::size_t>(row) < lines.size(); ++row) {
      text(frame.x, frame.y + row, lines[top + static_cast<std::size_t>(row)].text, inside, s, e.redacted);
    }
    if (e.focused) {
      // A full line would put the caret one column past the frame, so it is held to the last
      // column.
      result_.cursor = Point{frame.x + std::min(caretColumn, std::max(frame.width - 1, 0)),
                             frame.y + static_cast<int>(caretLine - top)};
    }
  }

  void drawToggle(const Element& e, const Rect& frame, const Rect& clip, const CellStyle& style) {
    const bool on = e.on.value_or(false);
    const std::uint8_t focus = e.focused ? kReverse : 0;
    if (e.toggleStyle == ToggleStyle::checkbox) {
      const CellStyle s{style.fg, {}, static_cast<std::uint8_t>(style.attributes | focus)};
      text(frame.x, frame.y, on ? "[x]" : "[ ]", clip, s);
      return;
    }
    const bool labelled = !e.labelsHidden && !e.text.empty();
    // The switch is three cells wide: at the right edge if there is a label, at the left edge if
    // not.
    const int x = labelled ? frame.right() - 3 : frame.x;
    // Of the element's attributes only dim is kept, so that a bold font doesn't reach the track.
    const CellStyle track{on ? color(SemanticColor::accent) : color(SemanticColor::secondary), {},
                          static_cast<std::uint8_t>((style.attributes & kDim) | focus)};
    // The knob's side tells the state without colours: right for on, left for off.
    if (on) {
      putGlyph(x, frame.y, glyphs_.trackFilled, 1, track, clip);
      putGlyph(x + 1, frame.y, glyphs_.trackFilled, 1, track, clip);
      putGlyph(x + 2, frame.y, glyphs_.knob, 1, track, clip);
    } else {
      putGlyph(x, frame.y, glyphs_.knob, 1, track, clip);
      putGlyph(x + 1, frame.y, glyphs_.track, 1, track, clip);
      putGlyph(x + 2, frame.y, glyphs_.track, 1, track, clip);
    }
  }

  void drawSlider(int index, const Element& e, const Rect& frame, const Rect& clip, const CellStyle& style) {
    const auto& slider = std::get<SliderData>(*e.node->payload);
    int x = frame.x;
    if (const Element* label = firstChild(layout_, index)) x = label->bounds.right() + 1;
    const int width = frame.right() - x;
    if (width <= 0) return;
    const double range = slider.upper - slider.lower;
    // A range that is empty or upside down puts the knob at the start, which also avoids a
    // division by zero. Without a value the slider stands at its lower end.
    const double fraction = range > 0 ? std::clamp((e.value.value_or(slider.lower) - slider.lower) / range, 0.0, 1.0) : 0;
    // The knob moves over width - 1 steps: a value of 5 between 0 and 10 in 11 columns puts it at
    // 5, with 5 filled cells before it and 5 empty ones after.
    const int knob = static_cast<int>(std::lround(fraction * (width - 1)));
    const std::uint8_t dim = style.attributes & kDim;
    const CellStyle filled{color(SemanticColor::accent), {}, dim};
    const CellStyle rest{color(SemanticColor::secondary), {}, dim};
    const CellStyle atKnob{filled.fg, {}, static_cast<std::uint8_t>(dim | (e.focused ? kReverse : 0))};
    repeat(x, frame.y, glyphs_.trackFilled, knob, filled, clip);
    putGlyph(x + knob, frame.y, glyphs_.knob, 1, atKnob, clip);
    repeat(x + knob + 1, frame.y, glyphs_.track, width - knob - 1, rest, clip);
  }

  void drawPicker(const Element& e, const Rect& frame, const Rect& clip, const CellStyle& style) {
    const auto& picker = std::get<PickerData>(*e.node->payload);
    int x = frame.x;
    // One blank column separates the title from the control.
    if (!e.labelsHidden) x += text(x, frame.y, picker.title, clip, style) + 1;
    CellStyle control = style;
    if (e.focused) control.attributes |= kReverse;
    // What follows the title is held to the rest of the first row, so a long choice is cut at the
    // frame's right edge.
    const Rect r = clip.intersection({x, frame.y, frame.right() - x, 1});
    x += text(x, frame.y, "[", r, control);
    x += text(x, frame.y, e.text, r, control);
    x += text(x, frame.y, " ", r, control);
    putGlyph(x++, frame.y, glyphs_.dropDown, 1, control, r);
    text(x, frame.y, "]", r, control);
  }

  void drawTabs(const Element& e, const Rect& frame, const Rect& clip, const CellStyle& style) {
    const auto& tabs = std::get<TabViewData>(*e.node->payload).tabs;
    int x = frame.x;
    const Rect bar = clip.intersection({frame.x, frame.y, frame.width, 1});
    for (const auto& tab : tabs) {
      CellStyle s = style;
      if (tab.selected) {
        s.attributes |= kBold | kUnderline;
        // Focus shows on the selected tab alone.
        if (e.focused) s.attributes |= kReverse;
      } else {
        s.fg = color(SemanticColor::secondary);
      }
      // Two blank columns lie between titles. The full width counts even where the bar cuts a
      // title.
      x += text(x, frame.y, tab.title, bar, s) + 2;
    }
  }

  void drawDate(const Element& e, const Rect& frame, const Rect& clip, const CellStyle& style) {
    const auto& picker = std::get<DatePickerData>(*e.node->payload);
    if (!e.labelsHidden && !picker.title.empty()) text(frame.x, frame.y, picker.title, clip, style);
    // Two brackets around ten characters take the last 12 columns; the closing one is at x + 11.
    const int x = frame.right() - 12;
    text(x, frame.y, "[", clip, style);
    text(x + 11, frame.y, "]", clip, style);
    // The focused date reverses the part that Up/Down change.
    const int component = keys_ ? keys_->dateComponent() : 2;
    const std::string_view date = std::string_view(e.text).substr(0, 10);
    if (!e.focused) {
      text(x + 1, frame.y, date, clip, style);
      return;
    }
    // Offsets and lengths within the ten characters: four digits, a separator, two digits, a
    // separator, two digits. Part 1 covers the characters at 5 and 6.
    const std::size_t from[] = {0, 5, 8}, length[] = {4, 2, 2};
    // substr throws for a start past the end, so both ends are held to the text's length; a
    // shorter text gives empty pieces.
    const std::size_t begin = std::min(from[component], date.size());
    const std::size_t end = std::min(begin + length[component], date.size());
    CellStyle reversed = style;
    reversed.attributes |= kReverse;
    const int before = text(x + 1, frame.y, date.substr(0, begin), clip, style);
    const int part = text(x + 1 + before, frame.y, date.substr(begin, end - begin), clip, reversed);
    text(x + 1 + before + part, frame.y, date.substr(end), clip, style);
  }

  void drawProgress(const Element& e, const Rect& frame, const Rect& clip, const CellStyle& style) {
    if (!e.value) {
      // Set only if the spinner's cell is within the clip, so the result tells whether one is
      // really in view.
      if (frame.width > 0 && clip.contains(frame.x, frame.y)) result_.spinnerShown = true;
      const auto& frames = glyphs_.spinner;
      // The modulo lets the caller's counter run on past the number of pictures.
      const auto at = static_cast<std::size_t>(options_.spinnerFrame) % frames.size();
      putGlyph(frame.x, frame.y, frames[at], 1, {color(SemanticColor::accent), {}, style.attributes}, clip);
      return;
    }
    // A value of 0.33 in 20 columns is 6.6, so 7 cells are filled and 13 empty. Clamping keeps
    // both counts from going negative.
    const int filled = static_cast<int>(std::lround(std::clamp(*e.value, 0.0, 1.0) * frame.width));
    repeat(frame.x, frame.y, glyphs_.barFilled, filled, {color(SemanticColor::accent), {}, style.attributes}, clip);
    repeat(frame.x + filled, frame.y, glyphs_.barEmpty, frame.width - filled,
           {color(SemanticColor::secondary), {}, style.attributes}, clip);
  }

  void scrollMarks(int index, const Element& e, const Rect& frame, const Rect& clip) {
    const Element* content = firstChild(layout_, index);
    if (!content || frame.width <= 0 || frame.height <= 0) return;
    (void)e;
    const CellStyle s{color(SemanticColor::secondary), {}, 0};
    const int x = frame.right() - 1;
    const Rect shown = toCanvas(content->bounds);
    // The content is drawn after its scroll view and would cover a mark put here directly. The
    // element's own clip is tested now, as the overlays are later clipped to the area alone.
    if (shown.y < frame.y && clip.contains(x, frame.y)) overlays_.push_back({x, frame.y, glyphs_.moreAbove, s});
    if (shown.bottom() > frame.bottom() && clip.contains(x, frame.bottom() - 1)) {
      overlays_.push_back({x, frame.bottom() - 1, glyphs_.more, s});
    }
  }

  void drawTable(const Element& e, const Rect& frame, const Rect& clip, const CellStyle& style) {
    const auto& table = std::get<TableData>(*e.node->payload);
    const bool focused = e.focused;
    const auto header = keys_ && focused ? keys_->headerColumnOf(e.id) : std::nullopt;
    // Stops at the shorter of the two lists: the measured columns and the described ones.
    for (std::size_t c = 0; c < e.columns.size() && c < table.columns.size(); ++c) {
      const Rect cell = toCanvas(e.columns[c]).intersection(clip);
      CellStyle s{style.fg, {}, static_cast<std::uint8_t>(style.attributes | kBold | (focused ? kUnderline : 0))};
      // Without a header column under the keys, `header` is empty and equals no index.
      if (focused && header == c) {
        s.attributes |= kReverse;
        canvas_.addAttributes(cell, kReverse);
      }
      const int columns = text(cell.x, cell.y, table.columns[c].title, cell, s);
      // Just the first sort key gets a mark, even if the table is sorted by several.
      if (!table.sortOrder.empty() && table.columns[c].sortKey && *table.columns[c].sortKey == table.sortOrder.front().key) {
        // One blank after the title if there is room, else the cell's last column: a title of 8 in
        // a cell of 8 loses its last letter to the arrow.
        const int x = std::min(cell.x + columns + 1, cell.right() - 1);
        putGlyph(x, cell.y, table.sortOrder.front().forward ? glyphs_.sortForward : glyphs_.sortReverse, 1, s, cell);
      }
    }
    // Rows above the ones in view (those below: moreRowsMark).
    if (e.row > 0 && frame.height > 1) {
      // Goes in the line under the header. It waits as an overlay, since the rows are drawn after
      // the table.
      overlays_.push_back({frame.right() - 1, frame.y + 1, glyphs_.moreAbove, {color(SemanticColor::secondary), {}, 0}});
    }
  }

  // A table's rows below the ones in view: a mark in its last line.
  void moreRowsMark(const Element& e) {
    // The mark belongs to the table's frame, not to this element's own, so it is drawn only for a
    // child of a table.
    if (e.parent < 0) return;
    const Element& table = layout_.elements[e.parent];
    if (table.type != ElementType::node || table.kind != Kind::table) return;
    const Rect frame = toCanvas(table.frame);
    overlays_.push_back({frame.right() - 1, frame.bottom() - 1, glyphs_.more, {color(SemanticColor::secondary), {}, 0}});
  }

  void drawRow(const Element& e, const Rect& frame, const Rect& clip, Painter::Inherited& in) {
    const Rect r = frame.intersection(clip);
    // Selection comes before the row's own background. With few colours the row is reversed and
    // its children with it; otherwise it gets the selection colour and its children the primary
    // one.
    if (e.selected) {
      if (lowColor_) {
        canvas_.addAttributes(r, kReverse);
        in.addAttributes(kReverse);
      } else {
        canvas_.paintBackground(r, color(SemanticColor::selection));
        handDown(in, SemanticColor::primary);
      }
    } else if (e.rowBackground && options_.depth != ColorDepth::none && !e.rowBackground->isClear()) {
      canvas_.paintBackground(r, color(e.rowBackground->resolve(appearance_)));
    }
  }

  // --- what the key map shows ------------------------------------------------------------------

  void drawPopup() {
    const auto& popup = *keys_->popup();
    auto frame = keys_->popupFrame();
    // A popup without a frame isn't drawn.
    if (!frame) return;
    const Rect r = toCanvas(*frame);
    canvas_.fill(r.intersection(area_), {color(SemanticColor::primary), color(SemanticColor::controlBackground), 0});
    box(r, {color(SemanticColor::separator), {}, 0}, area_);
    for (std::size_t i = 0; i < popup.items.size(); ++i) {
      const auto& item = popup.items[i];
      const int y = r.y + 1 + static_cast<int>(i);
      // The row between the side borders. A line that falls outside the area is empty, and its
      // item doesn't show.
      const Rect line = Rect{r.x + 1, y, std::max(0, r.width - 2), 1}.intersection(area_);
      std::uint8_t attributes = item.enabled ? 0 : kDim;
      // The line is reversed as a whole, so the blanks around the title are too; the text written
      // over it has to carry the same attribute.
      if (i == popup.highlighted) {
        attributes |= kReverse;
        canvas_.addAttributes(line, kReverse);
      }
      const CellStyle s{color(SemanticColor::primary), {}, attributes};
      // The first column is for the check mark, the title starts in the third.
      text(line.x, y, item.chosen ? glyphs_.checked : " ", line, s);
      text(line.x + 2, y, item.title, line, s);
    }
  }

  void drawHelp() {
    const auto& lines = keyHelpLines();
    int width = 0;
    for (const auto& l : lines) width = std::max(width, textColumns(l));
    // A border and a blank on either side add 4 columns. With lines of 40 in an area of 80 the box
    // starts at 18 and is 44 wide. If it is larger than the area it starts at the corner and is
    // cut on the right and below.
    const Rect r{area_.x + std::max(0, (area_.width - width - 4) / 2),
                 area_.y + std::max(0, (area_.height - static_cast<int>(lines.size()) - 2) / 2), width + 4,
                 static_cast<int>(lines.size()) + 2};
    canvas_.fill(r.intersection(area_), {color(SemanticColor::primary), color(SemanticColor::controlBackground), 0});
    box(r, {color(SemanticColor::separator), {}, 0}, area_);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text(r.x + 2, r.y + 1 + static_cast<int>(i), lines[i], area_, {color(SemanticColor::primary), {}, 0});
    }
  }

  void drawStatus(Size size) {
    const int y = size.height - 1;
    const Rect line{0, y, size.width, 1};
    // Without colours the bar is set off from the window by reversing it.
    const bool plain = options_.depth == ColorDepth::none;
    canvas_.fill(line, {color(SemanticColor::primary), color(SemanticColor::controlBackground),
                        static_cast<std::uint8_t>(plain ? kReverse : 0)});
    // What shows on the left: a message, else the focused control's help or label.
    std::string_view message = keys_ && !keys_->message().empty() ? std::string_view(keys_->message()) : options_.message;
    if (message.empty() && focused_) {
      if (const Modifiers* m = modifiersOf(layout_.elements[*focused_])) {
        // Help wins over the accessibility label; with neither, the left side stays empty.
        if (m->help) {
          message = *m->help;
        } else if (m->accessibilityLabel) {
          message = *m->accessibilityLabel;
        }
      }
    }
    std::string& status = result_.status;  // the line's text, built once
    status.assign(message);
    if (result_.scrolled) {
      const Point o = painter_.origin_;
      if (!status.empty()) status += "  |  ";
      status += "window " + std::to_string(layout_.window.width) + "x" + std::to_string(layout_.window.height) +
                " scrolled: lines " + std::to_string(o.y + 1) + "-" +
                std::to_string(std::min(layout_.window.height, o.y + area_.height));
      if (layout_.window.width > area_.width) {
        status += ", columns " + std::to_string(o.x + 1) + "-" +
                  std::to_string(std::min(layout_.window.width, o.x + area_.width));
      }
    }
    const int hint = static_cast<int>(kKeysHint.size());
    const CellStyle s{color(SemanticColor::primary), {}, static_cast<std::uint8_t>(plain ? kReverse : 0)};
    // Leaves a blank column at either end of the line.
    const int leftColumns = text(1, y, status, {1, y, std::max(0, size.width - 2), 1}, s);  // all of it, cut or not
    // The 4 columns are the blank at each end and at least 2 between the texts. The hint takes 54,
    // so in 80 columns it shows beside at most 22 columns of status.
    if (leftColumns + hint + 4 <= size.width) {
      text(size.width - hint - 1, y, kKeysHint, line, {color(SemanticColor::secondary), {}, s.attributes});
      // The returned text gets the hint only when it is drawn.
      if (!status.empty()) status += "  ";
      status += kKeysHint;
    }
  }

  Painter& painter_;
  const Display& display_;
  const Layout& layout_;
  const KeyMap* keys_;
  Canvas& canvas_;
  const FrameOptions& options_;
  const Glyphs& glyphs_;
  Appearance appearance_;
  bool lowColor_;
  // Indexed by the enumerator's value without a check, so it has to grow if SemanticColor does.
  std::array<TermColor, 9> semantic_{};
  Rect area_;
  Point shift_;  // from window to canvas cells: the area's corner less the viewport's origin
  // The starting value has a negative size, so the first ordinary clip doesn't match and is worked
  // out.
  Rect lastClip_{-1, -1, -1, -1}, lastCanvasClip_;
  // Set by placeViewport and read again by drawStatus, so the viewport has to be placed first.
  std::optional<int> focused_;  // the focused element, found once a frame
  FrameResult result_;
  std::vector<Overlay>& overlays_;  // the painter's, kept from frame to frame
};

// The one way in. The Frame lasts for this call; the origin, the colour mapper and the buffers
// stay in the painter for the next one.
FrameResult Painter::draw(const Display& display, const KeyMap* keys, Canvas& canvas, const FrameOptions& options) {
  // Must come before the Frame is made, whose constructor maps its colours. The mapper is replaced
  // only when the depth changes.
  if (mapper_.depth() != options.depth) mapper_ = ColorMapper(options.depth);
  return Frame(*this, display, keys, canvas, options).draw();
}

}  // namespace ui::terminal
