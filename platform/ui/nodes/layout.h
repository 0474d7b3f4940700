#pragma once

// Layout on the cell grid that the text dump and the terminal presenter share.
//
// Lengths are points, mapped to cells: 8 points a column, 16 a line, each rounded to the nearest
// cell (a tie to the even one: the default spacing of 8 points is no line, one column). Text takes one column a grapheme cluster (two for East Asian wide ones). The standard
// padding is 16 points, the default stack spacing 8 points.
//
// Sizing follows the declarative layout model: a parent proposes a size, the child chooses its
// own, the parent places it. Stacks offer the room left to their least flexible children first.
// What each kind takes, in cells, beyond its content (what the presenter draws there):
//
//   Button        plain or borderless: its label; other styles one column more on each side
//   TextField     one line, as wide as offered (20 columns when nothing is offered); a
//                 multi-line one as many lines as its text wraps into (at least one)
//   Toggle        switch: label, a space, a 3-column switch at the trailing end; checkbox: 4
//                 columns before the label
//   Slider        label, a space, a track as wide as offered (20 when nothing is offered)
//   Picker        title, a space, then the control: the chosen item's text in 4 more columns;
//                 with labels hidden only the control
//   Menu          its label and 2 columns (" ▾")
//   DatePicker    title, a space, then 12 columns ("[2024-05-01]")
//   ProgressView  1 cell (a spinner), or a bar as wide as offered for a fraction
//   GroupBox      a 1-cell border around its content
//   TabView       a line of tab titles (two columns apart) above the selected tab's content
//   Image         a system symbol 1 cell; a resource "[" + its terminal text (or asset name) +
//                 "]"; decoded bytes "[img]"; a resizable image as large as offered, or for
//                 decoded bytes scaled to fit or fill keeping the picture's proportions
//   Table         a header line of column titles, then its rows; columns one column apart
//   Sheet, popover, alert layers: a 1-cell border around their content
//
// Rows of a Table or LazyVStack are built (and so appear) only while they are in the viewport.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/nodes/node.h"
#include "platform/ui/nodes/text_metrics.h"

namespace ui {

// Points to cells.
int columnsForPoints(double points);
int linesForPoints(double points);

struct Size {
  int width = 0, height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool contains(int px, int py) const { return px >= x && px < right() && py >= y && py < bottom(); }
  bool intersects(const Rect& o) const { return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom(); }
  Rect intersection(const Rect& o) const {
    const int l = x > o.x ? x : o.x, t = y > o.y ? y : o.y;
    const int r = right() < o.right() ? right() : o.right(), b = bottom() < o.bottom() ? bottom() : o.bottom();
    return {l, t, r > l ? r - l : 0, b > t ? b - t : 0};
  }
};

// What the layout keeps between passes, per scrolling node: scroll positions and row heights.
struct ScrollState {
  int offset = 0;              // scroll views: lines scrolled
  std::size_t firstItem = 0;   // tables: the first item (row or section header) in view
  std::vector<int> itemHeights;  // measured heights of rows by item (0: not measured yet)
  bool revealSelection = false;  // tables: bring the selected row into view at the next layout
  std::uint64_t lastUsed = 0;
};



enum class ElementType : std::uint8_t {
  node,      // a node of the tree
  sheet,     // a presentation layer
  popover,
  alert,
  section,   // a table section's header
  row,       // a table row (its cells are its children) or a lazy stack's row
  moreRows,  // "... N more rows"
};

// What the painter reads of every element comes first: a drawn frame touches few cache lines.
struct Element {
  ElementType type = ElementType::node;
  Kind kind = Kind::empty;
  TextAlignment textAlignment = TextAlignment::leading;
  ButtonStyle buttonStyle = ButtonStyle::automatic;
  ToggleStyle toggleStyle = ToggleStyle::automatic;
  ControlSize controlSize = ControlSize::regular;
  bool labelsHidden = false;
  bool disabled = false;
  bool redacted = false;
  bool focused = false;
  bool selected = false;
  std::optional<HierarchicalStyle> style;
  int parent = -1;
  // Texts and labels: their drawn lines (Layout::linesOf).
  std::uint32_t firstLine = 0, lineCount = 0;
  const NodeData* node = nullptr;
  // Attributes in effect (inherited from the ancestors where not set on the node); the pointers
  // point into the nodes, which the layout keeps.
  const Color* color = nullptr;
  // A text made of runs: its runs (their own colours and fonts), read without reaching the node.
  const std::vector<TextRun>* runs = nullptr;
  double opacity = 1;
  Rect frame;   // where the node draws itself (inside its paddings and frames)
  Rect clip;    // the visible part of the window around it (scroll views)
  std::optional<Font> font;
  Rect bounds;  // the whole of it, paddings and frames included (clicks land here)
  std::uint64_t id = 0;
  int depth = 0;
  int layer = 0;
  const std::string* language = nullptr;

  // What is shown: the text (joined runs, a field's text, a picker's chosen item, a control's
  // label).
  std::string text;
  std::optional<bool> on;       // toggles
  std::optional<double> value;  // sliders, determinate progress

  // Tables and lazy stacks: the row's index and identity, the more-rows count, the columns, and
  // what plainListRow-style modifiers on the row's content set (its background, no separator).
  const Color* rowBackground = nullptr;
  bool separatorHidden = false;
  std::size_t row = 0;
  std::string rowId;
  std::size_t moreRows = 0;
  int column = -1;
  std::vector<Rect> columns;  // a table: its column header cells
};

struct Layer {
  Presentation::Type type = Presentation::Type::sheet;
  bool window = false;  // the window itself (layer 0)
  bool modal = false;
  int anchor = -1;      // the element whose node presents it
  int element = -1;     // the layer's own element (Sheet, Popover, Alert)
  int first = 0, end = 0;  // its elements
  Rect frame;
  std::function<void()> dismiss;
  std::string title;    // alerts
};

struct Layout {
  // Moved, never copied: the spans view its own texts.
  Layout() = default;
  Layout(Layout&&) = default;
  Layout& operator=(Layout&&) = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  Size window;
  std::vector<Element> elements;  // in tree order, layer after layer
  std::vector<Layer> layers;      // layer 0 is the window
  std::vector<TextLine> lines;    // the drawn lines of texts and labels
  std::vector<TextSpan> spans;    // their pieces (views into the nodes' texts)
  // Keeps the drawn nodes alive (lazily built rows, presentation contents).
  std::vector<Node> keep;
  // Texts the spans view that no node holds (multi-line fields' values); a deque, so that they
  // stay where they are while the layout grows.
  std::deque<std::string> texts;

  std::span<const TextLine> linesOf(const Element& e) const { return {lines.data() + e.firstLine, e.lineCount}; }
  std::span<const TextSpan> spansOf(const TextLine& l) const { return {spans.data() + l.firstSpan, l.spanCount}; }

  // The topmost modal layer; input reaches it and the layers above it.
  int topModalLayer() const;
  // The presentations anchored at element `index`, in order.
  std::vector<int> layersAnchoredAt(int index) const;
};

struct LayoutState {
  std::unordered_map<std::uint64_t, ScrollState> scroll;
  std::unordered_map<std::uint64_t, int> reportedHeights;  // onGeometryChange, by node
  std::uint64_t pass = 0;
  // Drops what no node of the last pass used.
  void sweep();
  // Hands a finished layout's storage back for the next pass to reuse.
  void recycle(Layout&& old);

  // Storage reused from pass to pass.
  struct Spare {
    std::vector<Element> elements;
    std::vector<TextLine> lines;
    std::vector<TextSpan> spans;
  } spare;
  std::shared_ptr<void> measureCache;
};

// An evaluated presentation, attached to its anchor node by the evaluation.
struct PresentedLayer {
  Presentation::Type type = Presentation::Type::sheet;
  Node content;  // sheets and popovers; for alerts the message text and the buttons
  Edge arrowEdge = Edge::top;
  std::function<void()> dismiss;
  std::string title;
};

struct LayoutInputs {
  std::uint64_t focused = 0;
  // The presentations shown for a node (by node id), one map per evaluated tree. They are looked
  // up as nodes are placed, so rows built during the layout add theirs.
  std::vector<const std::unordered_multimap<std::uint64_t, PresentedLayer>*> presentations;
};

// The visible text of a node: a text, a label's title, or its children's texts joined by spaces.
std::string nodeText(const Node& node);

// Lays the evaluated tree `root` out in a window of `window` cells.
Layout layoutWindow(const Node& root, Size window, LayoutState& state, const LayoutInputs& inputs);

}  // namespace ui
