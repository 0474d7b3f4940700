/*
 * Turns a tree of nodes into a flat list of elements placed on a grid of character cells. A parent
 * proposes a size, the child answers with the size it takes, and placing then repeats the same
 * questions, which the measure cache answers. A Context hands inherited settings down, while
 * LayoutState carries scroll offsets and row heights from one pass to the next. Presented layers
 * met on the way wait in a queue until the window's own tree is placed, so each layer owns one
 * unbroken range of elements.
 */
#include "platform/ui/nodes/layout.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <deque>
#include <numeric>

namespace ui {
namespace {

// The value is 1048576, small enough that adding a few of them stays well inside a 32-bit int.
// Sums that could pile up are cut back to it, in measureContent by clampInf.
constexpr int kInf = 1 << 20;      // "as much as there is"
constexpr int kUnspecified = -1;  // "your ideal size"

// The size a parent offers. Each side is a number of cells, kInf or kUnspecified, and the child
// may answer with a different size.
struct Proposal {
  int width = kUnspecified;
  int height = kUnspecified;
};

// The direction of the stack that asks. Spacers and dividers answer differently for each, so it
// travels with every measurement and is part of the cache key.
enum class Axis : std::uint8_t { none, horizontal, vertical };

bool specified(int v) { return v != kUnspecified; }
// Negative input, kUnspecified included, becomes 0, so callers that give an unspecified side its
// own meaning test `specified` first.
int clampInf(int v) { return std::min(std::max(v, 0), kInf); }

// What a node inherits from its ancestors.
struct Context {
  // The pointers here and in `language` refer to values inside a node's modifiers, so the nodes
  // must outlive the contexts and the elements that copy them.
  std::optional<Font> font;
  const Color* color = nullptr;
  std::optional<HierarchicalStyle> style;
  const std::string* language = nullptr;
  bool lineLimitSet = false;
  std::optional<int> lineLimit;
  TextAlignment textAlignment = TextAlignment::leading;
  ButtonStyle buttonStyle = ButtonStyle::automatic;
  ToggleStyle toggleStyle = ToggleStyle::automatic;
  PickerStyle pickerStyle = PickerStyle::automatic;
  ControlSize controlSize = ControlSize::regular;
  bool labelsHidden = false;
  bool disabled = false;
  bool redacted = false;
  double opacity = 1;

  // Builds the context for a node and its descendants; the parent's context stays unchanged for
  // the siblings. Flags such as `disabled` can be switched on but not off again further down.
  Context with(const Modifiers& m) const {
    Context c = *this;
    if (m.font) c.font = m.font;
    // Colour and hierarchical style replace each other, so a descendant sees the nearest one set.
    // When one node sets both, the style wins because it is applied second.
    if (m.color) c.color = &*m.color, c.style.reset();
    if (m.style) c.style = m.style, c.color = nullptr;
    if (m.language) c.language = &*m.language;
    // The separate flag tells "no limit was set" from "the limit was explicitly removed", since
    // both leave `lineLimit` empty.
    if (m.lineLimitSet) c.lineLimitSet = true, c.lineLimit = m.lineLimit;
    if (m.multilineAlignment) c.textAlignment = *m.multilineAlignment;
    if (m.buttonStyle) c.buttonStyle = *m.buttonStyle;
    if (m.toggleStyle) c.toggleStyle = *m.toggleStyle;
    if (m.pickerStyle) c.pickerStyle = *m.pickerStyle;
    if (m.controlSize) c.controlSize = *m.controlSize;
    if (m.labelsHidden) c.labelsHidden = true;
    if (m.disabled) c.disabled = true;
    if (m.redacted) c.redacted = true;
    // Opacities multiply down the tree: 0.5 inside 0.5 gives 0.25.
    c.opacity *= m.opacity;
    return c;
  }
};

// An edge without an explicit length gets 16 points, which is two columns or one line.
int edgeInset(const LayoutModifier& m, Edges edge, bool horizontal) {
  if (!has(m.edges, edge)) return 0;
  double points = m.length.value_or(16.0);
  return horizontal ? columnsForPoints(points) : linesForPoints(points);
}

struct Insets {
  int top = 0, leading = 0, bottom = 0, trailing = 0;
};

Insets paddingInsets(const LayoutModifier& m) {
  return {edgeInset(m, Edges::top, false), edgeInset(m, Edges::leading, true), edgeInset(m, Edges::bottom, false),
          edgeInset(m, Edges::trailing, true)};
}

// Takes room for padding or decoration out of a proposal. Unspecified and unlimited sides pass
// through unchanged, and a finite side stops at 0: 10 less 4 is 6, 3 less 4 is 0.
int shrink(int proposal, int by) {
  if (!specified(proposal)) return proposal;
  if (proposal >= kInf) return kInf;
  return std::max(0, proposal - by);
}

// `free` goes negative when the content is larger than its room, which moves it out past the
// leading edge. Halves are cut towards zero: 5 free cells give 2, and -3 gives -1.
int alignOffset(int room, int size, HorizontalAlignment a) {
  int free = room - size;
  switch (a) {
    case HorizontalAlignment::leading:
      return 0;
    case HorizontalAlignment::center:
      return free / 2;
    case HorizontalAlignment::trailing:
      return free;
  }
  return 0;
}

int alignOffset(int room, int size, VerticalAlignment a) {
  int free = room - size;
  switch (a) {
    case VerticalAlignment::top:
      return 0;
    case VerticalAlignment::center:
      return free / 2;
    case VerticalAlignment::bottom:
      return free;
  }
  return 0;
}

}  // namespace

// Collects readable text depth first, joining non-empty parts with one space. Container elements
// use it for their own `text`, and a picker uses it to work out the width of its value.
std::string nodeText(const Node& node) {
  switch (node.kind()) {
    case Kind::text:
      return node.payload<TextData>()->joined();
    case Kind::label:
      return node.payload<LabelData>()->title;
    case Kind::image:
    case Kind::empty:
    case Kind::spacer:
    case Kind::divider:
    case Kind::color:
      return {};
    default:
      break;
  }
  std::string out;
  for (const auto& child : node.children()) {
    std::string part = nodeText(child);
    // Skipping empty parts keeps an icon beside a text from leaving a stray space.
    if (part.empty()) continue;
    if (!out.empty()) out += " ";
    out += part;
  }
  return out;
}

namespace {

std::string imagePlaceholder(const ImageData& image) {
  switch (image.source) {
    case ImageData::Source::system:
      return " ";  // one cell: the presenter puts the symbol's glyph there
    case ImageData::Source::data:
      return "[img]";
    case ImageData::Source::resource: {
      auto resolved = image.resource->resolve();
      // The resource's own terminal text is preferred; a resource that does not resolve, or has
      // none, shows its name in brackets.
      std::string text = resolved && !resolved->terminalText.empty() ? resolved->terminalText : image.resource->name();
      return "[" + text + "]";
    }
  }
  return {};
}

// Uses the local time zone, so the same instant can show as different days on machines set
// differently. A four-digit year gives ten characters, within the twelve columns a date picker
// reserves.
std::string formatDate(Date date) {
  std::time_t t = std::chrono::system_clock::to_time_t(date);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Calls `f` with a text's runs as views.
template <class F>
auto withRuns(const TextData& text, F&& f) {
  // A single run is the short path and needs no heap allocation. In both paths the views live just
  // for the duration of `f`, which must not hold on to the span.
  if (text.runs.size() == 1) {
    const std::string_view one[1] = {text.runs[0].text};
    return f(std::span<const std::string_view>(one));
  }
  std::vector<std::string_view> runs;
  runs.reserve(text.runs.size());
  for (const auto& run : text.runs) runs.emplace_back(run.text);
  return f(std::span<const std::string_view>(runs));
}

// The caller supplies the slot because the returned span points into it. Both the slot and `text`
// must stay alive while the span is in use.
std::span<const std::string_view> one(const std::string& text, std::string_view (&slot)[1]) {
  slot[0] = text;
  return std::span<const std::string_view>(slot);
}

// Children of a stack with groups flattened and empty nodes left out.
void flatten(const std::vector<Node>& children, std::vector<const Node*>& out) {
  // Recurses through nested groups so that their children take part in the stack's spacing and
  // sharing as direct children. Empty nodes are dropped here and so cost no gap. The result points
  // into the tree and owns nothing.
  for (const auto& child : children) {
    if (child.kind() == Kind::group) {
      flatten(child.children(), out);
    } else if (child.kind() != Kind::empty) {
      out.push_back(&child);
    }
  }
}

// Identifies one measurement: which node, how many of its layout modifiers are applied, what was
// proposed and along which stack axis. The inherited context is not in the key, so a node has to
// be measured under the same context throughout one layout.
struct MeasureKey {
  const NodeData* node;
  int width, height;
  std::uint8_t level;
  Axis axis;
  friend bool operator==(const MeasureKey&, const MeasureKey&) = default;
};
std::size_t hashKey(const MeasureKey& k) {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.node) * 0x9E3779B97F4A7C15ULL;
  // Going through uint32 first matters because sizes can be -1: sign extension to 64 bits would
  // let the height overwrite the width's half.
  h ^= (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.width)) << 32 |
        static_cast<std::uint32_t>(k.height)) * 0xC2B2AE3D27D4EB4FULL;
  h ^= (static_cast<std::uint64_t>(k.level) << 8 | static_cast<std::uint64_t>(k.axis)) * 0x165667B19E3779F9ULL;
  // The table index is taken from the low bits, so the better mixed high bits are folded down into
  // them.
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

// Sizes measured in one layout: open addressing, no allocation per entry.
class MeasureCache {
 public:
  // The slot count must be a power of two, because probing wraps with `& (size - 1)`; `grow`
  // doubles it and so keeps that true.
  MeasureCache() : slots_(2048) {}
  // Forgets every entry (the storage stays for the next layout).
  void clear() {
    // Raising the generation makes every slot stale at once, without touching them. When the
    // counter wraps to 0, the mark of a slot never written, the slots are really reset and
    // counting restarts at 1.
    if (++generation_ == 0) {
      for (auto& slot : slots_) slot.used = 0;
      generation_ = 1;
    }
    count_ = 0;
  }
  // Probes from the hashed slot until the key or a slot from another generation turns up. Entries
  // are never removed singly, so the first stale slot proves the key absent. The returned pointer
  // is good until the next insert, which may move the slots.
  const Size* find(const MeasureKey& key) const {
    for (std::size_t i = hashKey(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[i];
      if (s.used != generation_) return nullptr;
      if (s.key == key) return &s.size;
    }
  }
  void insert(const MeasureKey& key, Size size) {
    // Keeps the table at most 70% full, so probing always meets a free slot and ends. With 2048
    // slots, 1433 entries fit and the next insert doubles the table first.
    if ((count_ + 1) * 10 > slots_.size() * 7) grow();
    place(key, size);
  }

 private:
  struct Slot {
    MeasureKey key{};
    Size size{};
    std::uint32_t used = 0;  // the generation that wrote it
  };
  void place(const MeasureKey& key, Size size) {
    for (std::size_t i = hashKey(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[i];
      // A slot left from an earlier generation counts as free and is simply overwritten.
      if (s.used != generation_) {
        s = {key, size, generation_};
        ++count_;
        return;
      }
      if (s.key == key) {
        s.size = size;
        return;
      }
    }
  }
  void grow() {
    // The new slots start with `used` 0, so the generation can restart at 1. Live entries are
    // recognised by the old generation and hashed afresh, since their positions depend on the
    // table size; `place` counts them again.
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const auto generation = generation_;
    generation_ = 1;
    count_ = 0;
    for (const auto& s : old) {
      if (s.used == generation) place(s.key, s.size);
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  std::uint32_t generation_ = 1;
};

// Performs one layout pass. The measuring methods compute sizes and add no elements, though they
// may mark scroll state as used. The placing methods append to `out_` and must repeat the
// proposals used in measuring, so that a child receives the size its parent counted on.
class Engine {
 public:
  Engine(LayoutState& state, const LayoutInputs& inputs, Layout& out, MeasureCache& cache)
      : state_(state), inputs_(inputs), out_(out), cache_(cache) {}

  // Places the window's tree as layer 0, then the queued presentations, then marks the focused
  // element.
  void run(const Node& root) {
    Rect window{0, 0, out_.window.width, out_.window.height};
    Layer base;
    base.window = true;
    base.frame = window;
    base.first = 0;
    out_.layers.push_back(base);
    if (!root.isEmpty()) {
      Context ctx;
      Size size = measure(root, {window.width, window.height}, ctx, Axis::none);
      // The root takes the size it asked for, centred in the window, and does not have to fill it.
      Rect rect{alignOffset(window.width, size.width, HorizontalAlignment::center),
                alignOffset(window.height, size.height, VerticalAlignment::center), size.width, size.height};
      place(root, rect, ctx, -1, 0, window, Axis::none);
    }
    // The base range is closed before the queue is worked off, because the layers append their
    // elements to the same list.
    out_.layers[0].end = static_cast<int>(out_.elements.size());
    while (!pending_.empty()) {
      // Copied out before the pop, because placing a layer can push further presentations found
      // inside it. Those go to the back and are placed in a later turn.
      auto next = pending_.front();
      pending_.pop_front();
      placeLayer(next.anchor, *next.layer);
    }
    for (auto& e : out_.elements) {
      // Id 0 stands for no focus. The type check passes over elements made without a node, such as
      // rows and sections.
      if (inputs_.focused != 0 && e.id == inputs_.focused && e.type == ElementType::node) e.focused = true;
    }
  }

 private:
  // `layer` points into the maps of `inputs_.presentations`, which must stay unchanged until the
  // run ends.
  struct PendingLayer {
    int anchor;
    const PresentedLayer* layer;
  };

  // --- measuring ---------------------------------------------------------------------------

  Size measure(const Node& node, Proposal p, const Context& parent, Axis axis) {
    // An empty node takes no room. Otherwise the node's own modifiers join the context once, and
    // measuring starts at the outermost layout modifier.
    if (node.kind() == Kind::empty) return {};
    const Context ctx = parent.with(node.modifiers());
    return measureLevel(node, node.modifiers().layout.size(), p, ctx, axis);
  }

  // Level N means the content wrapped in its first N layout modifiers; level 0 is the bare
  // content. With padding then frame, level 2 is the frame, which asks level 1, the padding, which
  // asks level 0.
  Size measureLevel(const Node& node, std::size_t level, Proposal p, const Context& ctx, Axis axis) {
    MeasureKey key{node.data(), p.width, p.height, static_cast<std::uint8_t>(std::min<std::size_t>(level, 255)), axis};
    // Copied at once, because the measuring below inserts into the cache and may move its slots.
    if (const Size* known = cache_.find(key)) return *known;
    Size size = level == 0 ? measureContent(node, p, ctx, axis)
                           : measureModifier(node, level, node.modifiers().layout[level - 1], p, ctx, axis);
    cache_.insert(key, size);
    return size;
  }

  // Works out what a flexible frame proposes to its content on one axis. With minimum 10 and
  // maximum 20, a proposal of 30 becomes 20 and one of 5 becomes 10. An unspecified proposal
  // becomes the ideal, still held to the limits, or stays unspecified when there is no ideal.
  static int flexAxis(int proposal, std::optional<int> min, std::optional<int> ideal, std::optional<int> max) {
    int p = proposal;
    if (!specified(p)) {
      if (!ideal) return kUnspecified;
      p = *ideal;
    }
    if (max) p = std::min(p, *max);
    // The minimum comes last, so it wins if it is greater than the maximum.
    if (min) p = std::max(p, *min);
    return p;
  }

  // Works out the size the frame itself takes on one axis. A maximum makes it grow towards the
  // proposal: a child of 12 offered 80 gives 80 with an infinite maximum, 20 with a maximum of 20,
  // and stays 12 with no maximum.
  static int flexResult(int proposal, int child, std::optional<int> min, std::optional<int> max) {
    int r = child;
    if (max && specified(proposal)) r = std::max(r, std::min(proposal, *max));
    if (max) r = std::min(r, *max);
    if (min) r = std::max(r, *min);
    return r;
  }

  static std::optional<int> cols(std::optional<double> points) {
    if (!points) return std::nullopt;
    // Infinity is caught before the conversion, since turning it into an int is undefined.
    if (std::isinf(*points)) return kInf;
    return columnsForPoints(*points);
  }
  static std::optional<int> rows(std::optional<double> points) {
    if (!points) return std::nullopt;
    if (std::isinf(*points)) return kInf;
    return linesForPoints(*points);
  }

  Size measureModifier(const Node& node, std::size_t level, const LayoutModifier& m, Proposal p, const Context& ctx,
                       Axis axis) {
    switch (m.type) {
      // The content is offered what is left inside the insets, and the insets are added to its
      // answer. A text of 2 by 1 with default padding on all four edges measures 6 by 3.
      case LayoutModifier::Type::padding: {
        Insets in = paddingInsets(m);
        Size inner = measureLevel(node, level - 1,
                                  {shrink(p.width, in.leading + in.trailing), shrink(p.height, in.top + in.bottom)},
                                  ctx, axis);
        return {inner.width + in.leading + in.trailing, inner.height + in.top + in.bottom};
      }
      // A fixed side replaces both the proposal and the answer, whatever the content says; a side
      // left open follows the content. Content of another size is aligned within the frame by
      // placeLevel.
      case LayoutModifier::Type::frame: {
        auto w = cols(m.frame.width);
        auto h = rows(m.frame.height);
        Proposal inner{w ? *w : p.width, h ? *h : p.height};
        Size c = measureLevel(node, level - 1, inner, ctx, axis);
        return {w ? *w : c.width, h ? *h : c.height};
      }
      case LayoutModifier::Type::flexFrame: {
        auto minW = cols(m.flex.minWidth), idealW = cols(m.flex.idealWidth), maxW = cols(m.flex.maxWidth);
        auto minH = rows(m.flex.minHeight), idealH = rows(m.flex.idealHeight), maxH = rows(m.flex.maxHeight);
        Proposal inner{flexAxis(p.width, minW, idealW, maxW), flexAxis(p.height, minH, idealH, maxH)};
        Size c = measureLevel(node, level - 1, inner, ctx, axis);
        return {flexResult(p.width, c.width, minW, maxW), flexResult(p.height, c.height, minH, maxH)};
      }
      // Asking for the ideal size on the chosen axes lets the content ignore a tight offer there,
      // so the result can exceed what the parent proposed.
      case LayoutModifier::Type::fixedSize: {
        Proposal inner{m.horizontal ? kUnspecified : p.width, m.vertical ? kUnspecified : p.height};
        return measureLevel(node, level - 1, inner, ctx, axis);
      }
      // These leave the size alone. Moving the content or putting something before or after it
      // happens in placing and does not affect the neighbours.
      case LayoutModifier::Type::offset:
      case LayoutModifier::Type::background:
      case LayoutModifier::Type::overlay:
        return measureLevel(node, level - 1, p, ctx, axis);
    }
    return {};
  }

  int spacingFor(const StackData& stack, bool horizontal) const {
    // The default of 8 points is one column between horizontal neighbours but rounds to no line
    // between vertical ones.
    double points = stack.spacing.value_or(8.0);
    return horizontal ? columnsForPoints(points) : linesForPoints(points);
  }

  // The sizes a stack gives its children along `axis` for proposal `p`.
  std::vector<Size> distribute(const std::vector<const Node*>& children, Proposal p, const Context& ctx, Axis axis,
                               int spacing) {
    // `along` is the stack's direction and `cross` the other one, which is passed to each child
    // unchanged.
    const bool horizontal = axis == Axis::horizontal;
    std::vector<Size> sizes(children.size());
    const int along = horizontal ? p.width : p.height;
    const int cross = horizontal ? p.height : p.width;
    auto propose = [&](int a) { return horizontal ? Proposal{a, cross} : Proposal{cross, a}; };
    // Without a finite length there is nothing to share out, so each child is offered the same
    // unspecified or unlimited length.
    if (!specified(along) || along >= kInf) {
      for (std::size_t i = 0; i < children.size(); ++i) sizes[i] = measure(*children[i], propose(along), ctx, axis);
      return sizes;
    }
    // The gaps are taken off first. The empty case is tested because `size() - 1` is unsigned and
    // would wrap.
    int remaining = along - spacing * static_cast<int>(children.empty() ? 0 : children.size() - 1);
    std::vector<std::size_t> order(children.size());
    std::vector<int> flexibility(children.size()), ideal(children.size());
    int idealLeft = 0;
    for (std::size_t i = 0; i < children.size(); ++i) {
      order[i] = i;
      // Three trial measurements per child: the least it can be, the most it would take and its
      // ideal. The spread between the first two is its flexibility, which decides who chooses
      // first.
      Size lo = measure(*children[i], propose(0), ctx, axis);
      Size hi = measure(*children[i], propose(kInf), ctx, axis);
      Size best = measure(*children[i], propose(kUnspecified), ctx, axis);
      flexibility[i] = horizontal ? hi.width - lo.width : hi.height - lo.height;
      ideal[i] = std::min(horizontal ? best.width : best.height, kInf);
      // Held at kInf, since several greedy children together could otherwise overflow the sum.
      idealLeft = std::min(idealLeft + ideal[i], kInf);
    }
    // Least flexible first, ties in order (a sort on the pair: stable without a temporary buffer).
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return flexibility[a] != flexibility[b] ? flexibility[a] < flexibility[b] : a < b;
    });
    std::size_t left = children.size();
    for (std::size_t i : order) {
      // An equal split of what is left among the children still to be served. Stiff children go
      // first, so what they do not use falls to the flexible ones. `remaining` can drop below zero
      // when a child takes more than its share, hence the floor at 0.
      int share = std::max(0, remaining) / static_cast<int>(left);
      // A child gets at least its ideal size while the ideal sizes of the others still fit: a
      // stack laid out at the size it measured (the sum of its children's) cuts none of them.
      idealLeft -= ideal[i];
      // With 20 columns, no gaps and ideals 12, 4 and 4, suppose the 12 is served first. Its equal
      // share is 6, but 20 less the 8 the others want leaves 12, so it is offered 12 and the
      // others still get 4 each.
      share = std::max(share, std::min(ideal[i], remaining - idealLeft));
      sizes[i] = measure(*children[i], propose(share), ctx, axis);
      // Charges what the child really took, not what it was offered.
      remaining -= horizontal ? sizes[i].width : sizes[i].height;
      --left;
    }
    return sizes;
  }

  // The size of the bare node, before its layout modifiers. Kind and payload must agree, because
  // std::get throws on a variant holding another type. A new kind needs a matching case in
  // placeContent that divides the room the same way.
  Size measureContent(const Node& node, Proposal p, const Context& ctx, Axis axis) {
    const NodeData& d = *node.data();
    switch (d.kind) {
      case Kind::empty:
      case Kind::view:
        return {};
      case Kind::group:
      case Kind::vstack:
      case Kind::hstack: {
        const bool horizontal = d.kind == Kind::hstack;
        // A group outside a stack has no stack settings of its own and borrows the defaults of a
        // vertical one.
        static const StackData kGroupStack{};
        const StackData& stack = d.kind == Kind::group ? kGroupStack : std::get<StackData>(*d.payload);
        std::vector<const Node*> children;
        flatten(d.children, children);
        int spacing = spacingFor(stack, horizontal);
        auto sizes = distribute(children, p, ctx, horizontal ? Axis::horizontal : Axis::vertical, spacing);
        Size total;
        // Lengths add up along the stack, and the largest child decides the size across it.
        for (const auto& s : sizes) {
          if (horizontal) {
            total.width += s.width;
            total.height = std::max(total.height, s.height);
          } else {
            total.height += s.height;
            total.width = std::max(total.width, s.width);
          }
        }
        int gaps = spacing * static_cast<int>(children.empty() ? 0 : children.size() - 1);
        (horizontal ? total.width : total.height) += gaps;
        // Several children that each answer kInf would otherwise add up past the "unlimited" mark.
        return {clampInf(total.width), clampInf(total.height)};
      }
      // Layers share the same room: each child gets the full proposal, and the largest width and
      // height win, possibly from different children.
      case Kind::zstack: {
        std::vector<const Node*> children;
        flatten(d.children, children);
        Size total;
        for (const auto* child : children) {
          Size s = measure(*child, p, ctx, Axis::none);
          total.width = std::max(total.width, s.width);
          total.height = std::max(total.height, s.height);
        }
        return total;
      }
      // Fills its proposal along the stack and takes 0 across it, so it cannot widen the stack.
      // Offered 0 it answers its minimum and offered kInf it takes everything; that spread usually
      // puts it last in the sharing.
      case Kind::spacer: {
        const auto& spacer = std::get<SpacerData>(*d.payload);
        if (axis == Axis::horizontal) {
          int min = spacer.minLength ? columnsForPoints(*spacer.minLength) : 0;
          return {specified(p.width) ? std::max(min, p.width) : min, 0};
        }
        if (axis == Axis::vertical) {
          int min = spacer.minLength ? linesForPoints(*spacer.minLength) : 0;
          return {0, specified(p.height) ? std::max(min, p.height) : min};
        }
        // Outside a stack there is no direction to prefer, so a spacer fills both.
        return {specified(p.width) ? p.width : 0, specified(p.height) ? p.height : 0};
      }
      case Kind::divider:
        // In a horizontal stack the divider is one column wide and as high as offered. Elsewhere
        // it is one line high and as wide as offered.
        if (axis == Axis::horizontal) return {1, specified(p.height) ? p.height : 1};
        return {specified(p.width) ? p.width : 1, 1};
      case Kind::text: {
        const auto& text = std::get<TextData>(*d.payload);
        int limit = ctx.lineLimitSet && ctx.lineLimit ? *ctx.lineLimit : 0;
        // A finite height also limits the lines, though at least one is allowed. A line limit of 3
        // in a height of 2 gives 2; a limit of 0 means there is none.
        if (specified(p.height) && p.height < kInf) {
          int room = std::max(p.height, 1);
          limit = limit > 0 ? std::min(limit, room) : room;
        }
        // An unspecified or unlimited width is passed on as -1.
        int width = specified(p.width) && p.width < kInf ? p.width : -1;
        auto extent = withRuns(text, [&](auto runs) { return measureText(runs, width, limit); });
        return {extent.columns, extent.lines};
      }
      case Kind::label: {
        const auto& label = std::get<LabelData>(*d.payload);
        Size icon = d.children.empty() ? Size{} : measure(d.children[0], {}, ctx, Axis::none);
        // The title wraps in what the icon and one column of gap leave over, with at least one
        // column. Placing uses the same sum, and both must change together.
        int width = specified(p.width) && p.width < kInf ? std::max(1, p.width - icon.width - 1) : -1;
        std::string_view slot[1];
        auto extent = measureText(one(label.title, slot), width, ctx.lineLimitSet && ctx.lineLimit ? *ctx.lineLimit : 0);
        return {icon.width + 1 + extent.columns, std::max(icon.height, extent.lines)};
      }
      case Kind::image: {
        const auto& image = std::get<ImageData>(*d.payload);
        const auto& m = node.modifiers();
        Size intrinsic{textColumns(imagePlaceholder(image)), 1};
        if (image.source == ImageData::Source::system) intrinsic = {1, 1};
        // An image that is not resizable ignores the proposal and keeps its natural size, one line
        // high.
        if (m.resizable) {
          Size offered{specified(p.width) && p.width < kInf ? p.width : intrinsic.width,
                       specified(p.height) && p.height < kInf ? p.height : intrinsic.height};
          // Without a content mode or known pixel dimensions there are no proportions to keep, so
          // the picture stretches to the offer.
          if (m.contentMode == ContentMode::none || image.pixelWidth <= 0 || image.pixelHeight <= 0) return offered;
          return aspectSize(offered, image.pixelWidth, image.pixelHeight, m.contentMode);
        }
        return intrinsic;
      }
      case Kind::color:
        return {specified(p.width) ? clampInf(p.width) : 0, specified(p.height) ? clampInf(p.height) : 0};
      case Kind::button: {
        int decoration = buttonDecoration(ctx);
        // The label is offered the width inside the decoration, which is then added back. A button
        // is at least one line high, even without a label.
        Size label = d.children.empty()
                         ? Size{}
                         : measure(d.children[0], {shrink(p.width, decoration), p.height}, ctx, Axis::none);
        return {label.width + decoration, std::max(label.height, 1)};
      }
      case Kind::textField: {
        const auto& field = std::get<TextFieldData>(*d.payload);
        // A field has no natural width, so it takes what is offered, or 20 columns when nothing
        // is.
        const int width = specified(p.width) ? clampInf(p.width) : 20;
        if (!field.multiline) return {width, 1};
        std::string_view slot[1];
        const std::string text = field.text ? field.text->get() : std::string();
        // A multiline field grows with its value, wrapped at the field's width; an empty value
        // still takes one line.
        return {width, std::max(1, measureText(one(text, slot), std::max(width, 1), 0).lines)};
      }
      case Kind::toggle: {
        int indicator = ctx.toggleStyle == ToggleStyle::checkbox ? 4 : 4;
        // Without a label to show, just the three cells of the control itself are left.
        if (ctx.labelsHidden || d.children.empty()) return {3, 1};
        Size label = measure(d.children[0], {shrink(p.width, indicator), p.height}, ctx, Axis::none);
        return {label.width + indicator, std::max(label.height, 1)};
      }
      case Kind::slider: {
        int track = specified(p.width) ? clampInf(p.width) : 20;
        if (ctx.labelsHidden || d.children.empty() || d.children[0].isEmpty()) return {track, 1};
        Size label = measure(d.children[0], {}, ctx, Axis::none);
        // With a label 6 wide and no proposal, the width is 6 + 1 + 20 = 27. A proposal of 10
        // gives max(10, 6 + 6) = 12, so the label always keeps some track beside it.
        int width = specified(p.width) ? std::max(track, label.width + 6) : label.width + 1 + track;
        return {width, std::max(label.height, 1)};
      }
      case Kind::picker: {
        const auto& picker = std::get<PickerData>(*d.payload);
        // The control is as wide as the selected value plus four columns. A title of 4 with a
        // value of 5 gives 4 + 1 + 9 = 14.
        int control = 4 + pickerValueColumns(d, picker);
        if (ctx.labelsHidden) return {control, 1};
        return {textColumns(picker.title) + 1 + control, 1};
      }
      case Kind::tabView: {
        const auto& tabs = std::get<TabViewData>(*d.payload);
        // The tab bar takes one line above the content and needs each title's width plus two
        // columns. The view is as wide as the wider of bar and content.
        int bar = 0;
        for (const auto& tab : tabs.tabs) bar += textColumns(tab.title) + 2;
        Size content = d.children.empty() ? Size{}
                                          : measure(d.children[0], {p.width, shrink(p.height, 1)}, ctx, Axis::none);
        return {std::max(bar, content.width), content.height + 1};
      }
      case Kind::menu: {
        // Two columns are kept beside the label, and placeContent takes the same two off before it
        // places the label.
        Size label = d.children.empty() ? Size{} : measure(d.children[0], {shrink(p.width, 2), p.height}, ctx, Axis::none);
        return {label.width + 2, std::max(label.height, 1)};
      }
      case Kind::datePicker: {
        const auto& date = std::get<DatePickerData>(*d.payload);
        if (ctx.labelsHidden || date.title.empty()) return {12, 1};
        return {textColumns(date.title) + 1 + 12, 1};
      }
      case Kind::progressView: {
        const auto& progress = std::get<ProgressData>(*d.payload);
        // Progress without a known fraction is a single cell; with one it is a bar that fills the
        // offered width.
        if (!progress.fraction) return {1, 1};
        return {specified(p.width) ? clampInf(p.width) : 20, 1};
      }
      case Kind::groupBox: {
        // One cell of border on each side comes off the offer and is added back to the answer.
        Size content = d.children.empty()
                           ? Size{}
                           : measure(d.children[0], {shrink(p.width, 2), shrink(p.height, 2)}, ctx, Axis::none);
        return {content.width + 2, content.height + 2};
      }
      case Kind::scrollView: {
        const auto& scroll = std::get<ScrollData>(*d.payload);
        const bool vertical = scroll.axes != Axes::horizontal;
        const bool horizontal = scroll.axes != Axes::vertical;
        // The content is asked for its full length along each scrolling direction and fitted to
        // the offer along the other.
        Size content = d.children.empty() ? Size{}
                                          : measure(d.children[0],
                                                    {horizontal ? kUnspecified : p.width, vertical ? kUnspecified : p.height},
                                                    ctx, Axis::none);
        // Along a scrolling direction the view takes the whole offer. A vertical view offered 80
        // by 20 around content of 30 by 100 measures 30 by 20: the width follows the content, up
        // to the offer.
        return {specified(p.width) && horizontal ? clampInf(p.width) : (specified(p.width) ? std::min(clampInf(p.width), content.width) : content.width),
                specified(p.height) && vertical ? clampInf(p.height) : content.height};
      }
      case Kind::lazyVStack: {
        const auto& lazy = std::get<LazyData>(*d.payload);
        auto& scroll = scrollState(d.id);
        // No rows are built for measuring. The height adds up those recorded in earlier placements
        // and an estimate for the others: with 5 rows, heights 1 and 2 known and no spacing, it is
        // 1 + 2 + 3 * 2 = 9.
        int estimate = estimateHeight(scroll);
        int height = 0;
        for (std::size_t i = 0; i < lazy.count; ++i) height += itemHeight(scroll, i, estimate);
        int spacing = linesForPoints(lazy.spacing.value_or(8.0));
        if (lazy.count > 1) height += spacing * static_cast<int>(lazy.count - 1);
        return {specified(p.width) ? clampInf(p.width) : 20, clampInf(height)};
      }
      case Kind::table: {
        const auto& table = std::get<TableData>(*d.payload);
        int width = 0;
        // Each column counts with its ideal width, else its minimum, else 10 columns, plus one for
        // the gap.
        for (const auto& column : table.columns) width += cols(column.idealWidth).value_or(cols(column.minWidth).value_or(10)) + 1;
        return {specified(p.width) ? clampInf(p.width) : width,
                specified(p.height) ? clampInf(p.height) : 1 + static_cast<int>(std::min<std::size_t>(table.rowCount, 10))};
      }
    }
    return {};
  }

  // A picture of known pixels scaled into `offered` cells keeping its proportions: inside it (fit)
  // or around it (fill), measured in points (a cell is twice as high as wide).
  static Size aspectSize(Size offered, int pixelWidth, int pixelHeight, ContentMode mode) {
    // An offer of 20 by 10 cells is 160 by 160 points. A picture of 320 by 160 pixels scales by
    // 0.5 to fit, giving 20 by 5 cells, or by 1 to fill, giving 40 by 10, which overflows the
    // offer sideways.
    const double width = offered.width * 8.0, height = offered.height * 16.0;
    const double sx = width / pixelWidth, sy = height / pixelHeight;
    const double scale = mode == ContentMode::fit ? std::min(sx, sy) : std::max(sx, sy);
    return {columnsForPoints(pixelWidth * scale), linesForPoints(pixelHeight * scale)};
  }

  // Total columns on both sides of the label. placeContent halves the number for one side, so it
  // has to stay even.
  static int buttonDecoration(const Context& ctx) {
    return ctx.buttonStyle == ButtonStyle::plain || ctx.buttonStyle == ButtonStyle::borderless ? 0 : 2;
  }

  // Items and child nodes run in parallel by index. With nothing selected the value takes no
  // columns.
  static int pickerValueColumns(const NodeData& d, const PickerData& picker) {
    for (std::size_t i = 0; i < picker.items.size() && i < d.children.size(); ++i) {
      if (picker.items[i].selected) return textColumns(nodeText(d.children[i]));
    }
    return 0;
  }

  // Finds or creates the state kept for a node across layouts and stamps it with the current pass.
  // The stamp is what saves it from LayoutState::sweep, so code that needs the state should come
  // through here.
  ScrollState& scrollState(std::uint64_t id) {
    auto& s = state_.scroll[id];
    s.lastUsed = state_.pass;
    return s;
  }

  // The rounded average of up to 64 known heights, and at least 1. Heights 1 and 2 give (3 + 1) /
  // 2 = 2; with nothing known the estimate is 1.
  static int estimateHeight(const ScrollState& s) {
    int sum = 0, n = 0;
    for (int h : s.itemHeights) {
      if (h > 0) sum += h, ++n;
      if (n >= 64) break;
    }
    return n ? std::max(1, (sum + n / 2) / n) : 1;
  }

  // A recorded height of 0 means the item has not been laid out yet. The bounds test covers a list
  // whose recorded heights have not been resized to its new count.
  static int itemHeight(const ScrollState& s, std::size_t i, int estimate) {
    return i < s.itemHeights.size() && s.itemHeights[i] > 0 ? s.itemHeights[i] : estimate;
  }

  // --- placing -----------------------------------------------------------------------------

  // Appends the lines that `wrap` makes to the layout's lists, as the element's.
  template <class F>
  void addLines(int index, F&& wrap) {
    // Remembers where the list ended, lets `wrap` append, and stores the range as an index and a
    // count, which stay valid when the list moves.
    const auto first = static_cast<std::uint32_t>(out_.lines.size());
    wrap(out_.lines, out_.spans);
    out_.elements[index].firstLine = first;
    out_.elements[index].lineCount = static_cast<std::uint32_t>(out_.lines.size()) - first;
  }

  // Appends an element carrying the resolved context and returns its index. Node, colour, language
  // and runs are stored as pointers, so the nodes must be held in `out_.keep` for as long as the
  // layout is used.
  int addElement(const Node& node, const Context& ctx, int parent, int depth, const Rect& clip) {
    Element& e = out_.elements.emplace_back();
    e.kind = node.kind();
    e.node = node.data();
    e.id = node.data()->id;
    e.parent = parent;
    e.depth = depth;
    // Layers are filled one at a time, so the last one added is the one being filled.
    e.layer = static_cast<int>(out_.layers.size()) - 1;
    e.clip = clip;
    e.font = ctx.font;
    e.color = ctx.color;
    e.style = ctx.style;
    e.language = ctx.language;
    e.buttonStyle = ctx.buttonStyle;
    e.toggleStyle = ctx.toggleStyle;
    e.controlSize = ctx.controlSize;
    e.labelsHidden = ctx.labelsHidden;
    e.disabled = ctx.disabled;
    e.redacted = ctx.redacted;
    e.opacity = ctx.opacity;
    e.textAlignment = ctx.textAlignment;
    if (e.kind == Kind::text) {
      if (const auto* text = std::get_if<TextData>(e.node->payload.get()); text && text->isRuns) e.runs = &text->runs;
    }
    return static_cast<int>(out_.elements.size()) - 1;
  }

  // Adds the node's element before those of its content, so a parent's index is lower than its
  // descendants' and a subtree is contiguous. `bounds` is the rectangle around all layout
  // modifiers, while `frame`, set at level 0 by placeLevel, is the bare content.
  void place(const Node& node, Rect rect, const Context& parentCtx, int parent, int depth, const Rect& clip,
             Axis axis) {
    if (node.kind() == Kind::empty) return;
    const Context ctx = parentCtx.with(node.modifiers());
    if (node.kind() == Kind::group) {
      // A group outside a stack lays its children out as a vertical stack would, without a line.
      placeStackChildren(node, Kind::vstack, StackData{}, rect, ctx, parent, depth, clip);
      // The group gets no element: its children hang directly under the group's parent, at the
      // same depth.
      return;
    }
    int index = addElement(node, ctx, parent, depth, clip);
    out_.elements[index].bounds = rect;
    placeLevel(node, node.modifiers().layout.size(), rect, ctx, index, depth, clip, axis);
    // Id 0 marks a node without identity, which cannot anchor anything. Presentations are queued
    // here, not placed, so the current layer's range stays unbroken. One anchor may carry several.
    if (node.data()->id != 0) {
      for (const auto* presentations : inputs_.presentations) {
        auto range = presentations->equal_range(node.data()->id);
        for (auto it = range.first; it != range.second; ++it) pending_.push_back({index, &it->second});
      }
    }
  }

  // Walks inwards through the same levels as measureLevel, turning the rectangle given to the node
  // into the one left for its content. The rectangle's size takes the role of the proposal.
  void placeLevel(const Node& node, std::size_t level, Rect rect, const Context& ctx, int index, int depth,
                  const Rect& clip, Axis axis) {
    if (level == 0) {
      out_.elements[index].frame = rect;
      placeContent(node, rect, ctx, index, depth, clip);
      return;
    }
    const LayoutModifier& m = node.modifiers().layout[level - 1];
    switch (m.type) {
      case LayoutModifier::Type::padding: {
        Insets in = paddingInsets(m);
        // Padding larger than the rectangle leaves an empty one, not a negative size.
        Rect inner{rect.x + in.leading, rect.y + in.top, std::max(0, rect.width - in.leading - in.trailing),
                   std::max(0, rect.height - in.top - in.bottom)};
        placeLevel(node, level - 1, inner, ctx, index, depth, clip, axis);
        return;
      }
      case LayoutModifier::Type::frame:
      case LayoutModifier::Type::flexFrame: {
        Proposal inner;
        if (m.type == LayoutModifier::Type::frame) {
          auto w = cols(m.frame.width);
          auto h = rows(m.frame.height);
          inner = {w ? *w : rect.width, h ? *h : rect.height};
        } else {
          inner = {flexAxis(rect.width, cols(m.flex.minWidth), cols(m.flex.idealWidth), cols(m.flex.maxWidth)),
                   flexAxis(rect.height, rows(m.flex.minHeight), rows(m.flex.idealHeight), rows(m.flex.maxHeight))};
        }
        // Asks again how large the content is for the frame's actual size, then aligns that answer
        // in the frame. Content larger than the frame sticks out on the side away from its
        // alignment.
        Size c = measureLevel(node, level - 1, inner, ctx, axis);
        Rect child{rect.x + alignOffset(rect.width, c.width, m.alignment.horizontal),
                   rect.y + alignOffset(rect.height, c.height, m.alignment.vertical), c.width, c.height};
        placeLevel(node, level - 1, child, ctx, index, depth, clip, axis);
        return;
      }
      case LayoutModifier::Type::fixedSize: {
        Proposal inner{m.horizontal ? kUnspecified : rect.width, m.vertical ? kUnspecified : rect.height};
        Size c = measureLevel(node, level - 1, inner, ctx, axis);
        // Content that keeps its ideal size is centred, so any excess spills over on both sides.
        Rect child{rect.x + alignOffset(rect.width, c.width, HorizontalAlignment::center),
                   rect.y + alignOffset(rect.height, c.height, VerticalAlignment::center), c.width, c.height};
        placeLevel(node, level - 1, child, ctx, index, depth, clip, axis);
        return;
      }
      case LayoutModifier::Type::offset: {
        // Moves the content alone; `bounds`, set earlier by `place`, stays where the parent put
        // the node.
        Rect moved = rect;
        moved.x += columnsForPoints(m.x);
        moved.y += linesForPoints(m.y);
        placeLevel(node, level - 1, moved, ctx, index, depth, clip, axis);
        return;
      }
      case LayoutModifier::Type::background:
      case LayoutModifier::Type::overlay: {
        auto placeExtra = [&] {
          // The extra content is offered the size of what it decorates but does not influence it.
          // It becomes a child of the node's element and inherits the node's context.
          Size s = measure(*m.content, {rect.width, rect.height}, ctx, Axis::none);
          Rect r{rect.x + alignOffset(rect.width, s.width, m.alignment.horizontal),
                 rect.y + alignOffset(rect.height, s.height, m.alignment.vertical), s.width, s.height};
          place(*m.content, r, ctx, index, depth + 1, clip, Axis::none);
        };
        // The order of elements is the point here: a background comes before the node's content in
        // the list and an overlay after it.
        if (m.type == LayoutModifier::Type::background) placeExtra();
        placeLevel(node, level - 1, rect, ctx, index, depth, clip, axis);
        if (m.type == LayoutModifier::Type::overlay) placeExtra();
        return;
      }
    }
  }

  // Shares the rectangle out exactly as measureContent did and places each child in turn. `parent`
  // is the stack's own element, or for a group without an element the one above it.
  void placeStackChildren(const Node& node, Kind kind, const StackData& stack, Rect rect, const Context& ctx,
                          int parent, int depth, const Rect& clip) {
    std::vector<const Node*> children;
    flatten(node.children(), children);
    if (kind == Kind::zstack) {
      // Each layer is aligned in the whole rectangle on its own, in list order.
      for (const auto* child : children) {
        Size s = measure(*child, {rect.width, rect.height}, ctx, Axis::none);
        Rect r{rect.x + alignOffset(rect.width, s.width, stack.alignment.horizontal),
               rect.y + alignOffset(rect.height, s.height, stack.alignment.vertical), s.width, s.height};
        place(*child, r, ctx, parent, depth, clip, Axis::none);
      }
      return;
    }
    const bool horizontal = kind == Kind::hstack;
    const Axis axis = horizontal ? Axis::horizontal : Axis::vertical;
    int spacing = spacingFor(stack, horizontal);
    auto sizes = distribute(children, {rect.width, rect.height}, ctx, axis, spacing);
    // Walks along the stack, advancing by each child's size and the gap. Sizes that do not fit run
    // past the end of the rectangle and are not squeezed here.
    int pos = horizontal ? rect.x : rect.y;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const Size s = sizes[i];
      Rect r;
      if (horizontal) {
        r = {pos, rect.y + alignOffset(rect.height, s.height, stack.alignment.vertical), s.width, s.height};
        pos += s.width + spacing;
      } else {
        r = {rect.x + alignOffset(rect.width, s.width, stack.alignment.horizontal), pos, s.width, s.height};
        pos += s.height + spacing;
      }
      place(*children[i], r, ctx, parent, depth, clip, axis);
    }
  }

  // Fills in what the element shows (text, value, state) and places the node's children. Each case
  // sets aside the same room for borders, gaps and indicators as its counterpart in
  // measureContent.
  void placeContent(const Node& node, Rect rect, const Context& ctx, int index, int depth, const Rect& clip) {
    const NodeData& d = *node.data();
    // Looks the element up afresh at each use, because placing a child appends to the list and may
    // move it. A reference kept across `place` would dangle.
    auto el = [&]() -> Element& { return out_.elements[index]; };
    switch (d.kind) {
      case Kind::vstack:
      case Kind::hstack:
      case Kind::zstack:
        placeStackChildren(node, d.kind, std::get<StackData>(*d.payload), rect, ctx, index, depth + 1, clip);
        return;
      case Kind::text: {
        const auto& text = std::get<TextData>(*d.payload);
        int limit = ctx.lineLimitSet && ctx.lineLimit ? *ctx.lineLimit : 0;
        // The given height now acts as the line limit, so text cut short by its parent wraps to
        // the lines it really has. A height of 0 leaves just the inherited limit.
        if (rect.height > 0) limit = limit > 0 ? std::min(limit, rect.height) : rect.height;
        el().text = text.joined();
        addLines(index, [&](auto& lines, auto& spans) {
          withRuns(text, [&](auto runs) {
            wrapText(runs, rect.width, limit, lines, spans);
            return 0;
          });
        });
        return;
      }
      case Kind::label: {
        const auto& label = std::get<LabelData>(*d.payload);
        el().text = label.title;
        Size icon{};
        if (!d.children.empty()) {
          // The icon keeps its ideal size and sits at the top left; the title's lines are stored
          // on the label's own element, not on a child.
          icon = measure(d.children[0], {}, ctx, Axis::none);
          place(d.children[0], {rect.x, rect.y, icon.width, icon.height}, ctx, index, depth + 1, clip, Axis::none);
        }
        addLines(index, [&](auto& lines, auto& spans) {
          std::string_view slot[1];
          wrapText(one(label.title, slot), std::max(1, rect.width - icon.width - 1),
                   ctx.lineLimitSet && ctx.lineLimit ? *ctx.lineLimit : 0, lines, spans);
        });
        return;
      }
      case Kind::image: {
        const auto& image = std::get<ImageData>(*d.payload);
        if (image.source == ImageData::Source::resource) el().text = imagePlaceholder(image);
        return;
      }
      case Kind::button: {
        int decoration = buttonDecoration(ctx) / 2;
        el().text = d.children.empty() ? std::string() : nodeText(d.children[0]);
        if (!d.children.empty()) {
          // The label is centred in what the decoration leaves. Its text is also copied to the
          // button's element, so the button can be read without looking at its children.
          Rect inner{rect.x + decoration, rect.y, std::max(0, rect.width - 2 * decoration), rect.height};
          Size s = measure(d.children[0], {inner.width, inner.height}, ctx, Axis::none);
          Rect r{inner.x + alignOffset(inner.width, s.width, HorizontalAlignment::center),
                 inner.y + alignOffset(inner.height, s.height, VerticalAlignment::center), s.width, s.height};
          place(d.children[0], r, ctx, index, depth + 1, clip, Axis::none);
        }
        return;
      }
      case Kind::textField: {
        const auto& field = std::get<TextFieldData>(*d.payload);
        el().text = field.text ? field.text->get() : std::string();
        // Just the multiline field gets wrapped lines here; a single-line field carries its value
        // in `text` alone.
        if (field.multiline) {
          const std::string& value = out_.texts.emplace_back(el().text);  // el() moves as the layout grows
          addLines(index, [&](auto& lines, auto& spans) {
            std::string_view slot[1];
            wrapText(one(value, slot), std::max(rect.width, 1), 0, lines, spans);
          });
        }
        return;
      }
      case Kind::toggle: {
        const auto& toggle = std::get<ToggleData>(*d.payload);
        el().on = toggle.isOn && toggle.isOn->get();
        if (!ctx.labelsHidden && !d.children.empty()) {
          el().text = nodeText(d.children[0]);
          const bool checkbox = ctx.toggleStyle == ToggleStyle::checkbox;
          // A checkbox has its indicator in front, so the label starts four columns in. In the
          // other styles the label starts at the left edge and the four columns remain on its
          // right.
          Rect r{checkbox ? rect.x + 4 : rect.x, rect.y, std::max(0, rect.width - 4), rect.height};
          Size s = measure(d.children[0], {r.width, r.height}, ctx, Axis::none);
          r.width = std::min(r.width, s.width);
          r.y += alignOffset(rect.height, s.height, VerticalAlignment::center);
          r.height = s.height;
          place(d.children[0], r, ctx, index, depth + 1, clip, Axis::none);
        }
        return;
      }
      case Kind::slider: {
        const auto& slider = std::get<SliderData>(*d.payload);
        // The raw value, not scaled to the slider's range; without a binding it is 0.
        el().value = slider.value ? slider.value->get() : 0.0;
        if (!ctx.labelsHidden && !d.children.empty() && !d.children[0].isEmpty()) {
          el().text = nodeText(d.children[0]);
          Size s = measure(d.children[0], {}, ctx, Axis::none);
          place(d.children[0], {rect.x, rect.y, s.width, s.height}, ctx, index, depth + 1, clip, Axis::none);
        }
        return;
      }
      case Kind::picker: {
        const auto& picker = std::get<PickerData>(*d.payload);
        for (std::size_t i = 0; i < picker.items.size() && i < d.children.size(); ++i) {
          if (picker.items[i].selected) el().text = nodeText(d.children[i]);
        }
        return;
      }
      case Kind::tabView: {
        const auto& tabs = std::get<TabViewData>(*d.payload);
        for (const auto& tab : tabs.tabs) {
          if (tab.selected) el().text = tab.title;
        }
        if (!d.children.empty()) {
          // The content starts below the one-line tab bar, centred across and held to the top.
          Rect area{rect.x, rect.y + 1, rect.width, std::max(0, rect.height - 1)};
          Size s = measure(d.children[0], {area.width, area.height}, ctx, Axis::none);
          Rect r{area.x + alignOffset(area.width, s.width, HorizontalAlignment::center), area.y, s.width, s.height};
          place(d.children[0], r, ctx, index, depth + 1, clip, Axis::none);
        }
        return;
      }
      case Kind::menu: {
        if (!d.children.empty()) {
          el().text = nodeText(d.children[0]);
          Size s = measure(d.children[0], {std::max(0, rect.width - 2), rect.height}, ctx, Axis::none);
          place(d.children[0], {rect.x, rect.y, s.width, s.height}, ctx, index, depth + 1, clip, Axis::none);
        }
        return;
      }
      case Kind::datePicker: {
        const auto& date = std::get<DatePickerData>(*d.payload);
        el().text = date.date ? formatDate(date.date->get()) : std::string();
        return;
      }
      case Kind::progressView: {
        const auto& progress = std::get<ProgressData>(*d.payload);
        if (progress.fraction) el().value = *progress.fraction;
        return;
      }
      case Kind::groupBox: {
        if (!d.children.empty()) {
          Rect inner{rect.x + 1, rect.y + 1, std::max(0, rect.width - 2), std::max(0, rect.height - 2)};
          Size s = measure(d.children[0], {inner.width, inner.height}, ctx, Axis::none);
          // The content is centred inside the border. Its width is cut to the inner room, but its
          // height is passed on as measured.
          Rect r{inner.x + alignOffset(inner.width, s.width, HorizontalAlignment::center),
                 inner.y + alignOffset(inner.height, s.height, VerticalAlignment::center), std::min(s.width, inner.width),
                 s.height};
          place(d.children[0], r, ctx, index, depth + 1, clip, Axis::none);
        }
        return;
      }
      case Kind::scrollView:
        placeScroll(node, rect, ctx, index, depth, clip);
        return;
      case Kind::lazyVStack:
        placeLazy(node, rect, ctx, index, depth, clip);
        return;
      case Kind::table:
        placeTable(node, rect, ctx, index, depth, clip);
        return;
      default:
        return;
    }
  }

  // Places the content shifted up by the stored offset and clipped to the view.
  void placeScroll(const Node& node, Rect rect, const Context& ctx, int index, int depth, const Rect& clip) {
    const NodeData& d = *node.data();
    if (d.children.empty()) return;
    const auto& scroll = std::get<ScrollData>(*d.payload);
    const bool vertical = scroll.axes != Axes::horizontal;
    const bool horizontal = scroll.axes != Axes::vertical;
    Size content = measure(d.children[0], {horizontal ? kUnspecified : rect.width, vertical ? kUnspecified : rect.height},
                           ctx, Axis::none);
    auto& state = scrollState(d.id);
    // The furthest offset still shows the last line: 100 lines of content in a view of 20 allow
    // 80. A stored 95, perhaps from before the content shrank, is written back as 80. A view that
    // scrolls just sideways keeps 0.
    int maxOffset = std::max(0, content.height - rect.height);
    state.offset = std::clamp(state.offset, 0, vertical ? maxOffset : 0);
    // Descendants are clipped to the part of the view that is itself visible. placeLazy relies on
    // this clip to tell which rows it must build.
    Rect viewport = rect.intersection(clip);
    Rect r{rect.x, rect.y - state.offset, horizontal ? content.width : rect.width, content.height};
    if (!vertical) r.height = rect.height;
    // The element's `value` carries the corrected offset to whoever reads the layout.
    out_.elements[index].value = state.offset;
    place(d.children[0], r, ctx, index, depth + 1, viewport, Axis::none);
  }

  // Builds just the rows that meet the visible area. Rows above are skipped by their known or
  // estimated height, and rows below are merely counted. With 100 one-line rows, no gaps, a view
  // of 20 and an offset of 30, it skips 30, builds rows 30 to 49 and reports 50 more.
  void placeLazy(const Node& node, Rect rect, const Context& ctx, int index, int depth, const Rect& clip) {
    const NodeData& d = *node.data();
    const auto& lazy = std::get<LazyData>(*d.payload);
    auto& state = scrollState(d.id);
    // Heights are recorded by position, so after a change in the number of rows they may belong to
    // other rows and are forgotten.
    if (state.itemHeights.size() != lazy.count) state.itemHeights.assign(lazy.count, 0);
    const int estimate = estimateHeight(state);
    const int spacing = linesForPoints(lazy.spacing.value_or(8.0));
    const Rect visible = rect.intersection(clip);
    int y = rect.y;
    std::size_t built = 0, before = 0;
    std::size_t i = 0;
    for (; i < lazy.count; ++i) {
      int h = itemHeight(state, i, estimate);
      if (y >= visible.bottom() && visible.height > 0) break;
      if (y + h <= visible.y) {
        ++before;
        y += h + spacing;
        continue;
      }
      Node row = lazy.row ? lazy.row(i) : Node();
      // The elements made below point into the row, and the measure cache is keyed by its data's
      // address, so the layout has to hold the row beyond this turn of the loop.
      out_.keep.push_back(row);
      const RowStyle style = rowStyle(row.modifiers());
      const int innerWidth = std::max(0, rect.width - style.leading - style.trailing);
      // The row is offered the width inside its insets and as much height as it likes.
      Size s = measure(row, {innerWidth, kUnspecified}, ctx, Axis::vertical);
      const int height = s.height + style.top + style.bottom;
      // Stored as at least 1, since 0 would read as "not laid out yet". The next measurement uses
      // it in place of the estimate.
      state.itemHeights[i] = std::max(1, height);
      int rowIndex = addSynthetic(ElementType::row, index, depth + 1, clip);
      // This reference is good until `place` below, which may move the elements.
      auto& re = out_.elements[rowIndex];
      re.row = i;
      // Without an id function, the row's position serves as its id.
      re.rowId = lazy.id ? lazy.id(i) : std::to_string(i);
      re.frame = re.bounds = {rect.x, y, rect.width, height};
      re.rowBackground = style.background;
      re.separatorHidden = style.separatorHidden;
      Rect r{rect.x + style.leading + alignOffset(innerWidth, s.width, lazy.alignment), y + style.top, s.width, s.height};
      place(row, r, ctx, rowIndex, depth + 2, clip, Axis::vertical);
      y += height + spacing;
      ++built;
    }
    (void)built;
    // On the list's own element, `row` holds how many rows were skipped above the visible area.
    out_.elements[index].row = before;
    if (i < lazy.count) {
      int more = addSynthetic(ElementType::moreRows, index, depth + 1, clip);
      out_.elements[more].moreRows = lazy.count - i;
    }
  }

  // What modifiers of a row's content do to the row: insets, background, separator.
  struct RowStyle {
    // Insets are kept in cells. `background` points into the row's modifiers and stays valid
    // because the layout keeps the row.
    int top = 0, leading = 0, bottom = 0, trailing = 0;
    const Color* background = nullptr;
    bool separatorHidden = false;
  };
  static RowStyle rowStyle(const Modifiers& m) {
    RowStyle style;
    if (m.rowInsets) {
      style.top = linesForPoints(m.rowInsets->top);
      style.leading = columnsForPoints(m.rowInsets->leading);
      style.bottom = linesForPoints(m.rowInsets->bottom);
      style.trailing = columnsForPoints(m.rowInsets->trailing);
    }
    if (m.rowBackground) style.background = &*m.rowBackground;
    style.separatorHidden = m.rowSeparatorsHidden;
    return style;
  }

  // Adds an element that has no node behind it: a row, a section header, a "more rows" note or a
  // layer's root. It copies part of its look from the parent element; with parent -1 it keeps the
  // defaults.
  int addSynthetic(ElementType type, int parent, int depth, const Rect& clip) {
    Element e;  // built apart: `parent` may move when the list grows
    e.type = type;
    e.parent = parent;
    e.depth = depth;
    e.layer = static_cast<int>(out_.layers.size()) - 1;
    e.clip = clip;
    if (parent >= 0) {
      const auto& p = out_.elements[parent];
      e.disabled = p.disabled;
      e.font = p.font;
      e.color = p.color;
      e.style = p.style;
      e.buttonStyle = p.buttonStyle;
      e.opacity = p.opacity;
    }
    out_.elements.push_back(std::move(e));
    return static_cast<int>(out_.elements.size()) - 1;
  }

  // Column widths from their minimum, ideal and maximum widths for the room there is.
  static std::vector<int> columnWidths(const std::vector<TableColumnData>& columns, int room) {
    // One column of gap lies between neighbours. The widths start from the ideals and are then
    // adjusted until widths and gaps fill the room, as far as the limits allow.
    const std::size_t n = columns.size();
    std::vector<int> width(n), min(n), max(n);
    int gaps = n > 0 ? static_cast<int>(n) - 1 : 0;
    int total = 0;
    for (std::size_t i = 0; i < n; ++i) {
      min[i] = cols(columns[i].minWidth).value_or(1);
      max[i] = cols(columns[i].maxWidth).value_or(kInf);
      // The upper bound is raised to the minimum where needed, because std::clamp requires its
      // bounds in order.
      width[i] = std::clamp(cols(columns[i].idealWidth).value_or(min[i]), min[i], std::max(min[i], max[i]));
      total += width[i];
    }
    int remaining = room - gaps - total;
    // Grow columns that can, a column at a time, until the room is used.
    while (remaining > 0) {
      // Each round gives one cell to each column below its maximum. In a room of 20, two columns
      // of 5, the second limited to 7, have 9 cells to share and end at 12 and 7. A round in which
      // nothing grew means all are at their maximum.
      bool grew = false;
      for (std::size_t i = 0; i < n && remaining > 0; ++i) {
        if (width[i] < max[i]) {
          ++width[i];
          --remaining;
          grew = true;
        }
      }
      if (!grew) break;
    }
    // Shrink from the last column towards the minimums when there is too little room.
    for (std::size_t k = n; k-- > 0 && remaining < 0;) {
      // A column gives up no more than it has above its minimum. In a room of 10, two columns with
      // ideal 8 and minimum 4 are 7 over: the last gives 4, the first 3, leaving 5 and 4. If the
      // minimums do not fit, the table stays too wide.
      int give = std::min(width[k] - min[k], -remaining);
      width[k] -= give;
      remaining += give;
    }
    return width;
  }

  // Lays out a header line and then whole items from the stored first one until the body is full.
  // Tables scroll by item, where a section header counts as an item, and not by line as a scroll
  // view does.
  void placeTable(const Node& node, Rect rect, const Context& ctx, int index, int depth, const Rect& clip) {
    const NodeData& d = *node.data();
    const auto& table = std::get<TableData>(*d.payload);
    auto& state = scrollState(d.id);

    // Columns and their header line.
    auto widths = columnWidths(table.columns, rect.width);
    int x = rect.x;
    std::vector<Rect> columnRects;
    for (int w : widths) {
      columnRects.push_back({x, rect.y, w, 1});
      x += w + 1;
    }
    out_.elements[index].columns = columnRects;
    // The table's `text` carries the id of the selected row, or nothing.
    out_.elements[index].text = table.selection.value_or("");

    // Items: section headers and rows, in order.
    struct Item {
      bool header;
      std::size_t index;  // row, or section
    };
    std::vector<Item> items;
    const bool sectioned = !table.sections.empty();
    std::size_t itemCount = table.rowCount;
    if (sectioned) {
      itemCount = 0;
      // A section counts its rows and one more for its header, if it has one.
      for (const auto& s : table.sections) itemCount += s.count + (s.header ? 1 : 0);
    }
    if (state.itemHeights.size() != itemCount) state.itemHeights.assign(itemCount, 0);
    // Maps an item's position to a section header or a row, walking the sections in order. With
    // two headed sections of 3 and 2 rows, items 0 and 4 are the headers, and item 5 is the first
    // row of the second section.
    auto itemAt = [&](std::size_t k) -> Item {
      if (!sectioned) return {false, k};
      for (std::size_t s = 0; s < table.sections.size(); ++s) {
        const auto& section = table.sections[s];
        std::size_t span = section.count + (section.header ? 1 : 0);
        if (k < span) {
          if (section.header) return k == 0 ? Item{true, s} : Item{false, section.first + k - 1};
          return {false, section.first + k};
        }
        k -= span;
      }
      return {false, 0};
    };

    Rect body{rect.x, rect.y + 1, rect.width, std::max(0, rect.height - 1)};
    const Rect visible = body.intersection(clip);
    if (itemCount == 0) {
      state.firstItem = 0;
    } else {
      // Fewer items than last time can leave the stored position past the end, so it is pulled
      // back to the last item.
      state.firstItem = std::min(state.firstItem, itemCount - 1);
    }

    // Bring the selected row into view when asked.
    if (state.revealSelection && table.selection && table.rowId) {
      // The request is used up here even if no row matches, so later layouts leave the user's
      // scrolling alone.
      state.revealSelection = false;
      std::optional<std::size_t> selectedItem;
      for (std::size_t k = 0; k < itemCount && !selectedItem; ++k) {
        Item it = itemAt(k);
        // Headers have no row id and are passed over. The search asks for each row's id until one
        // matches, which is why it runs on request and not in every layout.
        if (!it.header && table.rowId(it.index) == *table.selection) selectedItem = k;
      }
      if (selectedItem) {
        const int estimate = estimateHeight(state);
        if (*selectedItem < state.firstItem) {
          // A row above the view becomes the first one.
          state.firstItem = *selectedItem;
        } else {
          int used = 0;
          for (std::size_t k = state.firstItem; k <= *selectedItem; ++k) used += itemHeight(state, k, estimate);
          // Scrolls down just far enough. From item 0 with one-line items and a body of 10,
          // revealing item 12 adds up to 13 lines, so three items are dropped and 3 to 12 are
          // shown. A row higher than the body ends up first.
          while (used > body.height && state.firstItem < *selectedItem) {
            used -= itemHeight(state, state.firstItem, estimate);
            ++state.firstItem;
          }
        }
      }
    }

    int y = body.y;
    std::size_t k = state.firstItem;
    out_.elements[index].row = state.firstItem;
    // The last item may reach below the body; the clip `visible` cuts it off.
    for (; k < itemCount && y < body.bottom(); ++k) {
      Item item = itemAt(k);
      if (item.header) {
        int e = addSynthetic(ElementType::section, index, depth + 1, visible);
        auto& se = out_.elements[e];
        se.text = *table.sections[item.index].header;
        se.frame = se.bounds = {body.x, y, body.width, 1};
        // The header's height is recorded like a row's, so the reveal step above can add up both.
        state.itemHeights[k] = 1;
        y += 1;
        continue;
      }
      Node row = table.row ? table.row(item.index) : Node();
      // The cell pointers, the elements and the cache keys refer to this row's data, so the layout
      // holds on to it.
      out_.keep.push_back(row);
      // Scratch lists reused from row to row (a table inside a cell makes its own).
      std::vector<const Node*> ownCells;
      // The shared lists are lent to one row at a time. Placing a cell may come back here for an
      // inner table while the outer row still reads its lists, so the inner one finds them busy
      // and uses its own.
      std::vector<Size> ownSizes;
      const bool reuse = !scratchBusy_;
      scratchBusy_ = true;
      auto& cells = reuse ? cellScratch_ : ownCells;
      auto& sizes = reuse ? sizeScratch_ : ownSizes;
      cells.clear();
      for (const auto& c : row.children()) cells.push_back(&c);
      // The insets, background and separator of a table row are taken from the modifiers of its
      // first cell.
      const RowStyle style = cells.empty() ? RowStyle{} : rowStyle(cells.front()->modifiers());
      int height = 1;
      sizes.assign(cells.size(), Size{});
      // Each cell is measured at its column's width with free height, and the highest one sets the
      // row's height. Cells beyond the number of columns are ignored.
      for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
        sizes[c] = measure(*cells[c], {widths[c], kUnspecified}, ctx, Axis::none);
        height = std::max(height, sizes[c].height);
      }
      height += style.top + style.bottom;
      state.itemHeights[k] = height;
      int re = addSynthetic(ElementType::row, index, depth + 1, visible);
      auto& rowElement = out_.elements[re];
      rowElement.row = item.index;
      rowElement.rowId = table.rowId ? table.rowId(item.index) : std::to_string(item.index);
      rowElement.selected = table.selection && *table.selection == rowElement.rowId;
      rowElement.frame = rowElement.bounds = {body.x, y, body.width, height};
      rowElement.rowBackground = style.background;
      rowElement.separatorHidden = style.separatorHidden;
      for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c) {
        const Rect column = columnRects[c];
        const int inner = height - style.top - style.bottom;
        // Cuts the cell's rectangle to its column and to the height between the insets, then
        // centres it vertically; horizontally it starts at the column's left edge.
        Size s{std::min(sizes[c].width, widths[c]), std::min(sizes[c].height, inner)};
        Rect r{column.x, y + style.top + alignOffset(inner, s.height, VerticalAlignment::center), s.width, s.height};
        // The cell's element will be the next one appended, so its index is known before it
        // exists. The count is compared afterwards because an empty cell adds nothing.
        int before = static_cast<int>(out_.elements.size());
        place(*cells[c], r, ctx, re, depth + 2, visible, Axis::none);
        if (before < static_cast<int>(out_.elements.size())) {
          auto& cell = out_.elements[before];
          cell.column = static_cast<int>(c);
          // The bounds are widened from the content to the whole cell: full column width and full
          // row height.
          cell.bounds = {column.x, y, column.width, height};
        }
      }
      // Just the row that claimed the shared lists releases them; an inner table must not free its
      // outer row's claim.
      if (reuse) scratchBusy_ = false;
      y += height;
    }
    if (k < itemCount) {
      // Rows left: all items after k but the section headers among them.
      std::size_t moreRows = itemCount - k;
      // With sections of 3 and 2 rows, both headed, and k = 3, four items are left. The second
      // header, item 4, is one of them, so three rows are reported.
      if (sectioned) {
        std::size_t start = 0;
        for (const auto& section : table.sections) {
          if (section.header && start >= k) --moreRows;
          start += section.count + (section.header ? 1 : 0);
        }
      }
      if (moreRows > 0) {
        int more = addSynthetic(ElementType::moreRows, index, depth + 1, visible);
        out_.elements[more].moreRows = moreRows;
      }
    }
  }

  // --- presentation layers ---------------------------------------------------------------------

  void placeLayer(int anchor, const PresentedLayer& presented) {
    // Places one presentation as its own layer with a root element that has no parent. The layer
    // is pushed before its elements, because new elements take their layer number from the end of
    // that list.
    Layer layer;
    layer.type = presented.type;
    // A popover leaves the layers below usable as far as `modal` goes; topModalLayer skips it.
    layer.modal = presented.type != Presentation::Type::popover;
    layer.anchor = anchor;
    layer.dismiss = presented.dismiss;
    layer.title = presented.title;
    out_.layers.push_back(layer);
    auto& added = out_.layers.back();
    const int layerIndex = static_cast<int>(out_.layers.size()) - 1;
    added.first = static_cast<int>(out_.elements.size());
    const Rect window{0, 0, out_.window.width, out_.window.height};
    const ElementType type = presented.type == Presentation::Type::sheet     ? ElementType::sheet
                             : presented.type == Presentation::Type::popover ? ElementType::popover
                                                                             : ElementType::alert;
    int self = addSynthetic(type, -1, 0, window);
    out_.elements[self].layer = layerIndex;
    out_.elements[self].text = presented.title;
    added.element = self;
    // Elements of this layer point into the content, so the layout has to hold it.
    out_.keep.push_back(presented.content);
    // A fresh context: the content does not inherit fonts, colours or a disabled state from its
    // anchor.
    Context ctx;
    Rect frame;
    if (presented.type == Presentation::Type::alert) {
      frame = placeAlert(presented, self, ctx, window);
    } else {
      Size s = measure(presented.content, {}, ctx, Axis::none);
      // The content takes its ideal size, cut so that a border of one cell on each side still fits
      // the window: at most 78 by 22 in a window of 80 by 24.
      s.width = std::min(s.width, std::max(0, window.width - 2));
      s.height = std::min(s.height, std::max(0, window.height - 2));
      Rect content;
      if (presented.type == Presentation::Type::sheet) {
        // The box including its border is centred, then one cell is added to get inside the
        // border. For content 30 wide in 80 columns that is (80 - 32) / 2 + 1 = 25.
        content = {alignOffset(window.width, s.width + 2, HorizontalAlignment::center) + 1,
                   alignOffset(window.height, s.height + 2, VerticalAlignment::center) + 1, s.width, s.height};
      } else {
        const Rect& a = out_.elements[anchor].bounds;
        int top = a.bottom() + 1;
        if (presented.arrowEdge == Edge::bottom || top + s.height + 1 > window.height) top = a.y - s.height - 1;
        // Keeps the border inside the window even when neither side has room, in which case the
        // popover may cover its anchor. The inner max keeps std::clamp's bounds in order.
        top = std::clamp(top, 1, std::max(1, window.height - s.height - 1));
        int left = a.x + (a.width - s.width) / 2;
        left = std::clamp(left, 1, std::max(1, window.width - s.width - 1));
        content = {left, top, s.width, s.height};
      }
      frame = {content.x - 1, content.y - 1, content.width + 2, content.height + 2};
      place(presented.content, content, ctx, self, 1, content, Axis::none);
    }
    out_.elements[self].frame = out_.elements[self].bounds = frame;
    out_.layers[layerIndex].frame = frame;
    // Closed after the content is placed. Presentations inside it have merely been queued, so they
    // do not fall into this range.
    out_.layers[layerIndex].end = static_cast<int>(out_.elements.size());
  }

  // An alert: its title, its message and its buttons in a row at the bottom, trailing.
  Rect placeAlert(const PresentedLayer& presented, int self, const Context& ctx, const Rect& window) {
    // Returns the outer box with its border; the caller stores it. Groups are opened up so that
    // buttons inside them are found, and the first part that is not a button becomes the message.
    std::vector<const Node*> parts;
    flatten(presented.content.children(), parts);
    const Node* message = nullptr;
    std::vector<const Node*> buttons;
    for (const auto* part : parts) {
      if (part->kind() == Kind::button) {
        buttons.push_back(part);
      } else if (!message) {
        message = part;
      }
    }
    int buttonsWidth = 0;
    std::vector<Size> buttonSizes;
    for (const auto* b : buttons) {
      buttonSizes.push_back(measure(*b, {}, ctx, Axis::none));
      buttonsWidth += buttonSizes.back().width;
    }
    // One column between neighbouring buttons.
    if (!buttons.empty()) buttonsWidth += static_cast<int>(buttons.size()) - 1;
    // At most 60 columns and at least 10, otherwise the window less four.
    const int maxWidth = std::max(10, std::min(window.width - 4, 60));
    int width = std::max({textColumns(presented.title), buttonsWidth, 20});
    // Measured twice: at the widest to learn how wide the message wants to be, then at the final
    // width to learn how many lines it needs there.
    Size messageSize = message ? measure(*message, {maxWidth, kUnspecified}, ctx, Axis::none) : Size{};
    width = std::min(std::max(width, messageSize.width), maxWidth);
    if (message) messageSize = measure(*message, {width, kUnspecified}, ctx, Axis::none);
    // One line for the title, then a blank line and the message, then a blank line and the
    // buttons. A message of two lines with buttons gives 1 + 3 + 2 = 6.
    int height = 1 + (message ? 1 + messageSize.height : 0) + (buttons.empty() ? 0 : 2);
    Rect content{alignOffset(window.width, width + 2, HorizontalAlignment::center) + 1,
                 alignOffset(window.height, height + 2, VerticalAlignment::center) + 1, width, height};
    // The first line is left for the title, which has no element of its own here; its text is on
    // the layer's root element. Each part below then starts at y + 1, after a blank line.
    int y = content.y + 1;
    if (message) {
      place(*message, {content.x, y + 1, messageSize.width, messageSize.height}, ctx, self, 1, content, Axis::none);
      y += 1 + messageSize.height;
    }
    // Starts far enough left that the last button ends at the right edge of the content.
    int bx = content.right() - buttonsWidth;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      place(*buttons[i], {bx, y + 1, buttonSizes[i].width, buttonSizes[i].height}, ctx, self, 1, content, Axis::none);
      bx += buttonSizes[i].width + 1;
    }
    return {content.x - 1, content.y - 1, content.width + 2, content.height + 2};
  }

  LayoutState& state_;
  const LayoutInputs& inputs_;
  Layout& out_;
  MeasureCache& cache_;
  // Lent to the table row being placed while `scratchBusy_` is set; see placeTable.
  std::vector<const Node*> cellScratch_;
  std::vector<Size> sizeScratch_;
  bool scratchBusy_ = false;
  // First in, first out, so layers appear in the order their anchors were placed. Entries are
  // added by `place` and taken by `run`.
  std::deque<PendingLayer> pending_;
};

}  // namespace

// Ties go to the even cell (8 points of spacing are no line, 24 points two).
int columnsForPoints(double points) { return static_cast<int>(std::nearbyint(points / 8.0)); }
// A line is twice as high as a column is wide, so the same distance gives about half as many
// lines: 40 points are 5 columns, but 2.5 lines, which go to 2.
int linesForPoints(double points) { return static_cast<int>(std::nearbyint(points / 16.0)); }

// Drops the state of nodes not met in the current or the previous pass. At pass 10, an entry last
// used at 9 stays and one from 8 goes. A node that comes back after that starts again at the top.
void LayoutState::sweep() {
  for (auto it = scroll.begin(); it != scroll.end();) {
    it = it->second.lastUsed + 1 < pass ? scroll.erase(it) : std::next(it);
  }
}

// Searches from the newest layer down. Layer 0, the window itself, is the answer when nothing
// modal is shown.
int Layout::topModalLayer() const {
  for (int i = static_cast<int>(layers.size()) - 1; i > 0; --i) {
    if (layers[i].modal) return i;
  }
  return 0;
}

// Starts at 1 because the window's own layer hangs on no element. Indices come back in the order
// the layers were placed.
std::vector<int> Layout::layersAnchoredAt(int index) const {
  std::vector<int> out;
  for (std::size_t i = 1; i < layers.size(); ++i) {
    if (layers[i].anchor == index) out.push_back(static_cast<int>(i));
  }
  return out;
}

// Takes over the storage of a layout no longer needed, so that the next one can fill it without
// growing its lists again. Clearing first drops the contents but keeps the capacity; the old
// layout's elements are gone afterwards.
void LayoutState::recycle(Layout&& old) {
  old.elements.clear();
  old.lines.clear();
  old.spans.clear();
  spare.elements = std::move(old.elements);
  spare.lines = std::move(old.lines);
  spare.spans = std::move(old.spans);
}

// Runs one full layout. The result points into nodes that it holds in `keep`, and scroll positions
// are corrected in `state` along the way.
Layout layoutWindow(const Node& root, Size window, LayoutState& state, const LayoutInputs& inputs) {
  Layout out;
  out.window = window;
  out.elements = std::move(state.spare.elements);
  out.lines = std::move(state.spare.lines);
  out.spans = std::move(state.spare.spans);
  out.elements.clear();
  out.lines.clear();
  out.spans.clear();
  out.elements.reserve(256);
  // The elements point into the tree, so the layout holds the root for as long as it lives.
  out.keep.push_back(root);
  // Raised before any node is visited, because scroll state is stamped with this number as it is
  // used.
  ++state.pass;
  // Made on first use and kept for its storage. LayoutState holds it untyped, as MeasureCache is
  // local to this source file, hence the cast.
  if (!state.measureCache) state.measureCache = std::make_shared<MeasureCache>();
  auto& cache = *std::static_pointer_cast<MeasureCache>(state.measureCache);
  // Sizes are valid for one layout: content, state and even node addresses may differ in the next.
  cache.clear();
  Engine engine(state, inputs, out, cache);
  engine.run(root);
  return out;
}

}  // namespace ui
