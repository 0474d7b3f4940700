/*
 * Writes a finished layout as indented text, one line for each element visited, and looks up the
 * text of a single element. The Dumper first turns the elements' parent links into child lists,
 * then walks depth first from the roots of layer 0, writing each further layer after the subtree
 * of the element it is anchored at. A node's line is built in a fixed order: kind, content,
 * identifier, states and, in a full dump, attributes. The helpers at the top turn enum values and
 * layout modifiers into the words used on those lines.
 */
#include "platform/ui/nodes/dump.h"

#include <cmath>
#include <cstdio>

#include "common/base/error.h"

namespace ui {
namespace {

// Six significant digits with trailing zeros dropped: 16.0 gives "16" and 0.5 gives "0.5".
// Infinity is handled first so that its spelling does not depend on the C library.
std::string number(double v) {
  if (std::isinf(v)) return "inf";
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string quote(std::string_view text) { return base::debug_quote(text); }

// Rows are the vertical position and columns the horizontal one, so the table must keep the
// declaration order of both enums: [0][2] is "topTrailing".
std::string_view alignmentName(Alignment a) {
  static constexpr std::string_view kNames[3][3] = {{"topLeading", "top", "topTrailing"},
                                                    {"leading", "center", "trailing"},
                                                    {"bottomLeading", "bottom", "bottomTrailing"}};
  return kNames[static_cast<int>(a.vertical)][static_cast<int>(a.horizontal)];
}

std::string_view styleName(HierarchicalStyle s) {
  switch (s) {
    case HierarchicalStyle::primary:
      return "primary";
    case HierarchicalStyle::secondary:
      return "secondary";
    case HierarchicalStyle::tertiary:
      return "tertiary";
  }
  return "primary";
}

// Indexed by the enumerator's value, as are the tables below. A new enumerator needs its name at
// the same position; without one the lookup reads past the end of the array.
std::string_view buttonStyleName(ButtonStyle s) {
  static constexpr std::string_view kNames[] = {"automatic", "plain", "borderless", "bordered", "borderedProminent"};
  return kNames[static_cast<int>(s)];
}
std::string_view toggleStyleName(ToggleStyle s) {
  static constexpr std::string_view kNames[] = {"automatic", "switch", "checkbox"};
  return kNames[static_cast<int>(s)];
}
std::string_view pickerStyleName(PickerStyle s) {
  static constexpr std::string_view kNames[] = {"automatic", "menu", "segmented", "radioGroup"};
  return kNames[static_cast<int>(s)];
}
std::string_view fieldStyleName(TextFieldStyle s) {
  static constexpr std::string_view kNames[] = {"automatic", "plain", "roundedBorder"};
  return kNames[static_cast<int>(s)];
}
std::string_view controlSizeName(ControlSize s) {
  static constexpr std::string_view kNames[] = {"mini", "small", "regular", "large"};
  return kNames[static_cast<int>(s)];
}
std::string_view roleName(ButtonRole r) {
  static constexpr std::string_view kNames[] = {"none", "cancel", "destructive"};
  return kNames[static_cast<int>(r)];
}

// A fixed frame shows both dimensions, with "_" for one that is unset: width 100 alone gives
// "100x_". A flexible frame lists just the limits that are set, such as
// "minWidth:20,maxWidth:inf". Centre alignment is left out in both. Any type other than frame is
// read as flexible, so callers must filter first.
std::string frameText(const LayoutModifier& m) {
  if (m.type == LayoutModifier::Type::frame) {
    std::string out = (m.frame.width ? number(*m.frame.width) : "_") + "x" + (m.frame.height ? number(*m.frame.height) : "_");
    if (!(m.frame.alignment == Alignment::center())) out += "," + std::string(alignmentName(m.frame.alignment));
    return out;
  }
  std::string out;
  // Appends one limit, with a comma before all but the first one written.
  auto add = [&](const char* name, const std::optional<double>& v) {
    if (!v) return;
    if (!out.empty()) out += ",";
    out += std::string(name) + ":" + number(*v);
  };
  add("minWidth", m.flex.minWidth);
  add("idealWidth", m.flex.idealWidth);
  add("maxWidth", m.flex.maxWidth);
  add("minHeight", m.flex.minHeight);
  add("idealHeight", m.flex.idealHeight);
  add("maxHeight", m.flex.maxHeight);
  if (!(m.flex.alignment == Alignment::center())) {
    if (!out.empty()) out += ",";
    out += alignmentName(m.flex.alignment);
  }
  return out;
}

// An unset length is written as 16. Equal padding on all edges gives the bare number, while 8 on
// top and leading gives "top:8,leading:8".
std::string paddingText(const LayoutModifier& m) {
  std::string length = m.length ? number(*m.length) : "16";
  if (m.edges == Edges::all) return length;
  std::string out;
  auto add = [&](Edges edge, const char* name) {
    if (!has(m.edges, edge)) return;
    if (!out.empty()) out += ",";
    out += std::string(name) + ":" + length;
  };
  add(Edges::top, "top");
  add(Edges::leading, "leading");
  add(Edges::bottom, "bottom");
  add(Edges::trailing, "trailing");
  return out;
}

// Fonts, colours and languages follow the run they belong to, and only in a full dump. A text
// without runs gives "[]".
std::string runsText(const TextData& text, bool full) {
  std::string out = "[";
  for (std::size_t i = 0; i < text.runs.size(); ++i) {
    const auto& run = text.runs[i];
    if (i) out += ", ";
    out += quote(run.text);
    if (full) {
      if (run.font) out += " font=" + run.font->name();
      if (run.color) out += " color=" + run.color->name();
      if (run.language) out += " lang=" + *run.language;
    }
  }
  return out + "]";
}

// Whether the node's label is one text, shown on the node's own line.
bool labelIsText(const NodeData& d) {
  // Only the first child is examined, and an empty one counts as text. nodeLine() and
  // skipChildren() both rely on this answer: if they disagreed, a label would be written twice or
  // not at all.
  return !d.children.empty() && (d.children[0].kind() == Kind::text || d.children[0].kind() == Kind::empty);
}

// Holds a reference to the layout, which must outlive it. Output is only ever appended, so one
// object is good for one run.
class Dumper {
 public:
  Dumper(const Layout& layout, bool full) : layout_(layout), full_(full), children_(layout.elements.size()) {
    for (std::size_t i = 0; i < layout.elements.size(); ++i) {
      int p = layout.elements[i].parent;
      // Indices are visited in ascending order, so siblings keep their order in layout.elements.
      if (p >= 0) children_[p].push_back(static_cast<int>(i));
    }
  }

  std::string run() {
    for (std::size_t i = 0; i < layout_.elements.size(); ++i) {
      const auto& e = layout_.elements[i];
      // Roots of other layers are left to element(), which reaches them through their anchor;
      // starting them here as well would write them twice.
      if (e.parent < 0 && e.layer == 0) element(static_cast<int>(i), 0);
    }
    return out_;
  }

 private:
  void element(int index, int depth) {
    const Element& e = layout_.elements[index];
    line(e, depth);
    if (!skipChildren(e)) {
      for (int child : children_[index]) element(child, depth + 1);
    }
    // Runs even when the children were skipped, so a popover on a button with a text label still
    // appears. The layer's root gets the anchor's own depth, and layers anchored inside it follow
    // by recursion.
    for (int layer : layout_.layersAnchoredAt(index)) {
      int root = layout_.layers[layer].element;
      // A negative index means the layer has no root element, and nothing is written for it.
      if (root >= 0) element(root, depth);
    }
  }

  // For these kinds the label is already quoted on the node's line. The whole list of child
  // elements is dropped then, not just the label.
  static bool skipChildren(const Element& e) {
    if (e.type != ElementType::node || !e.node) return false;
    if (e.kind == Kind::button || e.kind == Kind::toggle || e.kind == Kind::menu) return labelIsText(*e.node);
    return false;
  }

  void line(const Element& e, int depth) {
    std::string s(static_cast<std::size_t>(depth) * 2, ' ');
    switch (e.type) {
      case ElementType::sheet:
        s += "Sheet";
        break;
      case ElementType::popover:
        s += "Popover";
        break;
      case ElementType::alert:
        s += "Alert " + quote(e.text);
        break;
      case ElementType::section:
        s += "Section " + quote(e.text);
        break;
      case ElementType::row:
        s += "Row " + quote(e.rowId);
        // Rows do not pass through states(), which serves node lines alone, so they write their
        // own flags.
        if (e.disabled) s += " disabled";
        if (e.selected) s += " selected";
        break;
      case ElementType::moreRows:
        s += "... " + std::to_string(e.moreRows) + " more rows";
        break;
      case ElementType::node:
        nodeLine(e, s);
        break;
    }
    out_ += s;
    out_ += '\n';
  }

  // Needs e.node to be set. Each case that reads the payload expects the alternative belonging to
  // that kind; std::get throws std::bad_variant_access on a mismatch.
  void nodeLine(const Element& e, std::string& s) {
    const NodeData& d = *e.node;
    const Modifiers* m = d.modifiers.get();
    s += kindName(d.kind);
    switch (d.kind) {
      case Kind::text: {
        const auto& text = std::get<TextData>(*d.payload);
        // Leaves before any content is added, so a redacted text shows neither its string nor its
        // runs; states() marks the line "redacted" instead.
        if (e.redacted) break;
        s += " " + (text.isRuns ? runsText(text, full_) : quote(e.text));
        break;
      }
      case Kind::label:
        s += " " + quote(e.text);
        break;
      case Kind::image: {
        const auto& image = std::get<ImageData>(*d.payload);
        switch (image.source) {
          case ImageData::Source::resource:
            s += " resource " + image.resource->name();
            break;
          case ImageData::Source::system:
            s += " symbol " + image.symbol;
            break;
          case ImageData::Source::data:
            s += " data " + std::to_string(image.pixelWidth) + "x" + std::to_string(image.pixelHeight);
            break;
        }
        break;
      }
      case Kind::button:
      case Kind::toggle:
        // Any other label is written as child lines by element().
        if (labelIsText(d)) s += " " + quote(e.text);
        break;
      case Kind::textField:
        s += " " + quote(std::get<TextFieldData>(*d.payload).title);
        break;
      case Kind::picker:
        s += " " + quote(std::get<PickerData>(*d.payload).title);
        break;
      case Kind::datePicker:
        s += " " + quote(std::get<DatePickerData>(*d.payload).title);
        break;
      case Kind::tabView: {
        s += " [";
        const auto& tabs = std::get<TabViewData>(*d.payload).tabs;
        for (std::size_t i = 0; i < tabs.size(); ++i) s += (i ? ", " : "") + quote(tabs[i].title);
        s += "]";
        break;
      }
      case Kind::menu:
        if (labelIsText(d)) s += " " + quote(e.text);
        break;
      case Kind::table: {
        const auto& table = std::get<TableData>(*d.payload);
        s += " columns=[";
        for (std::size_t i = 0; i < table.columns.size(); ++i) s += (i ? ", " : "") + quote(table.columns[i].title);
        s += "]";
        if (!table.sortOrder.empty()) {
          s += " sort=[";
          for (std::size_t i = 0; i < table.sortOrder.size(); ++i) {
            const auto& sort = table.sortOrder[i];
            // The key is a fallback for when no column sorts by it. Otherwise the column's title
            // is shown: key "date" under a column titled "Date" gives "Date" forward. If several
            // columns share the key, the last one names it.
            std::string name = sort.key;
            for (const auto& column : table.columns) {
              if (column.sortKey == sort.key) name = column.title;
            }
            s += (i ? ", " : "") + quote(name) + (sort.forward ? " forward" : " reverse");
          }
          s += "]";
        }
        if (table.selection) s += " selection=" + quote(*table.selection);
        break;
      }
      default:
        break;
    }
    if (m && !m->identifier.empty()) s += " #" + m->identifier;
    states(e, s);
    // Stands in for a node without modifiers, so that attributes() still runs and can write the
    // stack's spacing and alignment.
    static const Modifiers kDefaults;
    if (full_) attributes(e, m ? *m : kDefaults, s);
  }

  void states(const Element& e, std::string& s) {
    const NodeData& d = *e.node;
    // The flag is written where the node itself carries the modifier or is a control, so a plain
    // text that is merely inside something disabled does not repeat it.
    if (e.disabled && ((d.modifiers && d.modifiers->disabled) || isControl(d.kind))) s += " disabled";
    if (e.focused) s += " focused";
    if (e.selected) s += " selected";
    // Three cases: unset writes nothing, otherwise the line says "on" or "off".
    if (e.on) s += *e.on ? " on" : " off";
    switch (d.kind) {
      case Kind::textField:
      case Kind::picker:
      case Kind::datePicker:
      case Kind::tabView:
        // These kinds always show a value, even an empty one, taken from the element's text.
        // Sliders and progress views show a number, and only when one is set.
        s += " value=" + quote(e.text);
        break;
      case Kind::slider:
        if (e.value) s += " value=" + number(*e.value);
        break;
      case Kind::progressView:
        if (e.value) s += " value=" + number(*e.value);
        break;
      default:
        break;
    }
    if (e.redacted && d.kind == Kind::text) s += " redacted";
    if (d.kind == Kind::button) {
      auto role = std::get<ButtonData>(*d.payload).role;
      if (role != ButtonRole::none) s += " role=" + std::string(roleName(role));
    }
  }

  // Writes only what is set or differs from the default, in a fixed order, so dumps of equal trees
  // compare as text.
  void attributes(const Element& e, const Modifiers& m, std::string& s) {
    (void)e;
    if (m.font) s += " font=" + m.font->name();
    if (m.color) s += " color=" + m.color->name();
    if (m.style) s += " style=" + std::string(styleName(*m.style));
    // The layout list is scanned once per group, so frames come before padding whatever order they
    // were applied in. Several modifiers of one type each get an entry, in list order.
    for (const auto& l : m.layout) {
      if (l.type == LayoutModifier::Type::frame || l.type == LayoutModifier::Type::flexFrame) s += " frame=" + frameText(l);
    }
    if (m.clip) {
      switch (m.clip->type) {
        case ClipShape::Type::rectangle:
          s += " clip=rectangle";
          break;
        case ClipShape::Type::circle:
          s += " clip=circle";
          break;
        case ClipShape::Type::roundedRectangle:
          s += " clip=rounded(" + number(m.clip->cornerRadius) + (m.clip->continuous ? ",continuous)" : ")");
          break;
      }
    }
    if (m.language) s += " lang=" + *m.language;
    for (const auto& l : m.layout) {
      if (l.type == LayoutModifier::Type::padding) s += " padding=" + paddingText(l);
    }
    for (const auto& l : m.layout) {
      if (l.type == LayoutModifier::Type::offset) s += " offset=" + number(l.x) + "," + number(l.y);
      if (l.type == LayoutModifier::Type::fixedSize) {
        s += std::string(" fixed=") + (l.horizontal && l.vertical ? "both" : l.horizontal ? "horizontal" : "vertical");
      }
    }
    if (m.opacity != 1) s += " opacity=" + number(m.opacity);
    // A separate flag tells "no limit was given", which writes nothing, from "explicitly
    // unlimited", which writes "none".
    if (m.lineLimitSet) s += " lineLimit=" + (m.lineLimit ? std::to_string(*m.lineLimit) : std::string("none"));
    if (m.minimumScaleFactor) s += " minScale=" + number(*m.minimumScaleFactor);
    if (m.monospacedDigit) s += " digits=monospaced";
    if (m.textSelection) s += std::string(" selectable=") + (*m.textSelection ? "on" : "off");
    if (m.controlSize) s += " size=" + std::string(controlSizeName(*m.controlSize));
    if (m.labelsHidden) s += " labelsHidden";
    if (m.buttonStyle) s += " button=" + std::string(buttonStyleName(*m.buttonStyle));
    if (m.toggleStyle) s += " toggle=" + std::string(toggleStyleName(*m.toggleStyle));
    if (m.pickerStyle) s += " picker=" + std::string(pickerStyleName(*m.pickerStyle));
    if (m.textFieldStyle) s += " field=" + std::string(fieldStyleName(*m.textFieldStyle));
    if (m.menuStyle) s += std::string(" menu=") + (*m.menuStyle == MenuStyle::button ? "button" : "automatic");
    if (m.autocorrectionDisabled) s += " autocorrection=off";
    if (m.help) s += " help=" + quote(*m.help);
    if (m.accessibilityLabel) s += " label=" + quote(*m.accessibilityLabel);
    for (const auto& l : m.layout) {
      // Only a background that is a plain colour is written; other content gives no entry here.
      if (l.type == LayoutModifier::Type::background && l.content && l.content->kind() == Kind::color) {
        s += " background=" + l.content->payload<ColorData>()->color.name();
      }
    }
    if (m.scale != 1) s += " scale=" + number(m.scale);
    if (m.contentMode != ContentMode::none) s += std::string(" content=") + (m.contentMode == ContentMode::fit ? "fit" : "fill");
    if (m.resizable) s += " resizable";
    if (m.multilineAlignment) {
      static constexpr const char* kNames[] = {"leading", "center", "trailing"};
      s += std::string(" align=") + kNames[static_cast<int>(*m.multilineAlignment)];
    }
    if (e.node) {
      // std::get_if returns null for a null pointer as well as for another alternative, so nodes
      // without a payload pass through unharmed.
      if (const auto* stack = std::get_if<StackData>(e.node->payload.get())) {
        if (stack->spacing) s += " spacing=" + number(*stack->spacing);
        // Only the axis across the stack counts: horizontal for a vstack, vertical for an hstack,
        // both for a zstack. An hstack aligned to the top writes "alignment=top", whatever its
        // horizontal value.
        const bool isDefault = (e.kind == Kind::vstack && stack->alignment.horizontal == HorizontalAlignment::center) ||
                               (e.kind == Kind::hstack && stack->alignment.vertical == VerticalAlignment::center) ||
                               (e.kind == Kind::zstack && stack->alignment == Alignment::center());
        if (!isDefault) {
          // Centre is already ruled out for the axis in question, so a two-way choice is enough
          // for vstack and hstack.
          s += " alignment=" + std::string(e.kind == Kind::vstack
                                               ? std::string_view(stack->alignment.horizontal == HorizontalAlignment::leading ? "leading" : "trailing")
                                           : e.kind == Kind::hstack
                                               ? std::string_view(stack->alignment.vertical == VerticalAlignment::top ? "top" : "bottom")
                                               : alignmentName(stack->alignment));
        }
      }
    }
    if (m.animated) s += " animation=default";
    if (m.wholeRectangle) s += " contentShape=rectangle";
    if (m.rowSeparatorsHidden) s += " rowSeparators=hidden";
    if (m.rowInsets) {
      const auto& i = *m.rowInsets;
      // The order is top, leading, bottom, trailing, as in "4,16,4,16".
      s += " rowInsets=" + number(i.top) + "," + number(i.leading) + "," + number(i.bottom) + "," + number(i.trailing);
    }
    if (m.rowBackground) s += " rowBackground=" + m.rowBackground->name();
  }

  const Layout& layout_;
  bool full_;
  std::vector<std::vector<int>> children_;
  std::string out_;
};

}  // namespace

// A fresh Dumper for each call, so its output starts empty.
std::string dump(const Layout& layout, bool full) { return Dumper(layout, full).run(); }

// at() throws std::out_of_range for an index outside the layout; a negative one converts to a huge
// unsigned value and throws too.
std::string visibleText(const Layout& layout, int element) { return layout.elements.at(element).text; }

}  // namespace ui
