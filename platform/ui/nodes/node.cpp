/*
 * Builds the trees of nodes that describe a user interface, without measuring or drawing anything.
 * Free functions such as VStack and Text pack a kind, a payload and children into a Node, and
 * chained methods then record modifiers on it and return the same node. A node's data is shared
 * between copies and duplicated only when a copy is changed, so each modifier method must go
 * through mutableModifiers. Layout modifiers, taps, tasks, height callbacks and presentations pile
 * up in call order, while most other settings replace or combine with the earlier value. Actions
 * and presentation contents are stored as functions to be called later.
 */
#include "platform/ui/nodes/node.h"

#include "platform/foundation/bundle.h"

namespace ui {

// The table is indexed by the enum's numeric value, so its order must match the declaration of
// Kind. A new kind needs its name at the same position; otherwise later names shift or the index
// runs past the array.
std::string_view kindName(Kind kind) {
  static constexpr std::string_view kNames[] = {
      "Empty",    "Group",  "View",       "VStack",    "HStack",       "ZStack",   "Spacer",     "Divider",
      "Text",     "Label",  "Image",      "Color",     "Button",       "TextField", "Toggle",    "Slider",
      "Picker",   "TabView", "Menu",      "DatePicker", "ProgressView", "GroupBox", "ScrollView", "LazyVStack",
      "Table"};
  return kNames[static_cast<std::size_t>(kind)];
}

TextValue localizedIn(std::string_view key, const foundation::Bundle& bundle, std::string_view table,
                      std::span<const foundation::FormatArgument> args) {
  std::string text = bundle.localizedString(key, {}, table);
  // With no arguments the looked-up text is returned exactly as found. Formatting runs only when
  // there is something to insert.
  if (args.empty()) return TextValue(std::move(text));
  return TextValue(foundation::localizedFormat(text, args));
}

NodeData::NodeData() = default;
// The payload is stored as const behind a shared pointer, so copies of the node data can share it
// without one changing it for another.
NodeData::NodeData(Kind k, Payload p) : kind(k), payload(std::make_shared<const Payload>(std::move(p))) {}
// Memberwise copy: payload and modifiers stay shared with the source, and the children are copied
// as nodes. Anyone about to change the modifiers must therefore still separate them, as
// mutableModifiers does.
NodeData::NodeData(const NodeData&) = default;
NodeData& NodeData::operator=(const NodeData&) = default;
NodeData::~NodeData() = default;

// One default payload serves all nodes that have none, which spares an allocation for each. It is
// never deleted, so nodes that live in static objects can still refer to it while the program
// shuts down.
const std::shared_ptr<const Payload>& NodeData::empty() {
  static const auto* none = new std::shared_ptr<const Payload>(std::make_shared<const Payload>());
  return *none;
}

// Runs are joined without a separator: "a" and "1" give "a1". No runs give an empty string, and
// the usual single run skips the concatenation.
std::string TextData::joined() const {
  if (runs.size() == 1) return runs.front().text;
  std::string out;
  for (const auto& run : runs) out += run.text;
  return out;
}

// Either branch leaves data_ set, so only a node not made here can be without data. The payload is
// tested first because wrapping an empty one would allocate a separate copy per node.
Node::Node(Kind kind, Payload payload, std::vector<Node> children) {
  if (std::holds_alternative<std::monostate>(payload)) {
    data_ = std::make_shared<NodeData>();  // shares the one empty payload
    data_->kind = kind;
  } else {
    data_ = std::make_shared<NodeData>(kind, std::move(payload));
  }
  data_->children = std::move(children);
}

// A node without data reads as having no children. The reference points into shared data, so don't
// hold it across a call that modifies this node.
const std::vector<Node>& Node::children() const {
  static const std::vector<Node> kNone;
  return data_ ? data_->children : kNone;
}

// Modifiers are allocated on the first change, so null means that nothing was set. Readers get the
// same defaults for that as for a node without data.
const Modifiers& Node::modifiers() const {
  static const Modifiers kDefaults;
  return data_ && data_->modifiers ? *data_->modifiers : kDefaults;
}

// Copy on write: data held by this node alone is changed in place, and shared data is duplicated
// first so that other copies keep their old state. The copy is shallow, as the children still
// share their own data. The use count is only reliable if no other thread copies or drops this
// node meanwhile.
NodeData& Node::mutableData() {
  if (!data_) {
    data_ = std::make_shared<NodeData>();
  } else if (data_.use_count() > 1) {
    data_ = std::make_shared<NodeData>(*data_);
  }
  return *data_;
}

// Separates in two steps, and the order matters. After b = a, changing b first duplicates the node
// data, which raises the modifiers' count to 2; only then does the check below see the sharing and
// copy them too. Checked earlier, the count could be 1 and the change would reach a.
Modifiers& Node::mutableModifiers() {
  auto& d = mutableData();
  if (!d.modifiers) {
    d.modifiers = std::make_shared<Modifiers>();
  } else if (d.modifiers.use_count() > 1) {
    d.modifiers = std::make_shared<Modifiers>(*d.modifiers);
  }
  return *d.modifiers;
}

Node& Node::font(Font f) {
  mutableModifiers().font = f;
  return *this;
}
// Builds on the font set so far, or on the body font if there is none. Call it after font(), which
// replaces the whole font and with it the bold.
Node& Node::bold() {
  auto& m = mutableModifiers();
  m.font = m.font.value_or(Font::body()).bold();
  return *this;
}
// Colour and hierarchical style exclude each other: each setter clears the other's value, so the
// last call wins.
Node& Node::foregroundColor(Color c) {
  auto& m = mutableModifiers();
  m.color = std::move(c);
  m.style.reset();
  return *this;
}
Node& Node::foregroundStyle(HierarchicalStyle s) {
  auto& m = mutableModifiers();
  m.style = s;
  m.color.reset();
  return *this;
}
Node& Node::language(std::string identifier) {
  mutableModifiers().language = std::move(identifier);
  return *this;
}
// The flag tells an explicit "no limit" (an empty optional) from a limit that was never set; the
// value alone looks the same in both cases.
Node& Node::lineLimit(std::optional<int> lines) {
  auto& m = mutableModifiers();
  m.lineLimitSet = true;
  m.lineLimit = lines;
  return *this;
}
Node& Node::multilineTextAlignment(TextAlignment alignment) {
  mutableModifiers().multilineAlignment = alignment;
  return *this;
}
Node& Node::minimumScaleFactor(double factor) {
  mutableModifiers().minimumScaleFactor = factor;
  return *this;
}
Node& Node::monospacedDigit() {
  mutableModifiers().monospacedDigit = true;
  return *this;
}
Node& Node::textSelection(bool enabled) {
  mutableModifiers().textSelection = enabled;
  return *this;
}
Node& Node::redacted(bool placeholder) {
  mutableModifiers().redacted = placeholder;
  return *this;
}
Node& Node::controlSize(ControlSize size) {
  mutableModifiers().controlSize = size;
  return *this;
}
Node& Node::labelsHidden() {
  mutableModifiers().labelsHidden = true;
  return *this;
}
Node& Node::buttonStyle(ButtonStyle style) {
  mutableModifiers().buttonStyle = style;
  return *this;
}
Node& Node::toggleStyle(ToggleStyle style) {
  mutableModifiers().toggleStyle = style;
  return *this;
}
Node& Node::pickerStyle(PickerStyle style) {
  mutableModifiers().pickerStyle = style;
  return *this;
}
Node& Node::textFieldStyle(TextFieldStyle style) {
  mutableModifiers().textFieldStyle = style;
  return *this;
}
Node& Node::menuStyle(MenuStyle style) {
  mutableModifiers().menuStyle = style;
  return *this;
}
Node& Node::autocorrectionDisabled(bool disabled) {
  mutableModifiers().autocorrectionDisabled = disabled;
  return *this;
}
// Once disabled, a node stays so: disabled(true) followed by disabled(false) leaves it disabled.
// This lets independent conditions be chained.
Node& Node::disabled(bool disabled) {
  auto& m = mutableModifiers();
  m.disabled = m.disabled || disabled;
  return *this;
}
// Repeated calls multiply, so 0.5 applied twice contributes a factor of 0.25.
Node& Node::opacity(double value) {
  mutableModifiers().opacity *= value;
  return *this;
}
// Factors multiply as with opacity; 2 followed by 0.5 cancels out.
Node& Node::scaleEffect(double factor) {
  mutableModifiers().scale *= factor;
  return *this;
}
Node& Node::clipShape(ClipShape shape) {
  mutableModifiers().clip = shape;
  return *this;
}
Node& Node::resizable() {
  mutableModifiers().resizable = true;
  return *this;
}
Node& Node::aspectRatio(ContentMode mode) {
  mutableModifiers().contentMode = mode;
  return *this;
}
Node& Node::contentShape() {
  mutableModifiers().wholeRectangle = true;
  return *this;
}
Node& Node::identifier(std::string identifier) {
  mutableModifiers().identifier = std::move(identifier);
  return *this;
}
// Kept apart from identifier(), so setting one does not affect the other. The last call wins,
// which ForEach relies on for its rows.
Node& Node::id(std::string identity) {
  mutableModifiers().explicitId = std::move(identity);
  return *this;
}
Node& Node::accessibilityLabel(std::string label) {
  mutableModifiers().accessibilityLabel = std::move(label);
  return *this;
}
Node& Node::help(TextValue text) {
  mutableModifiers().help = text.text();
  return *this;
}
Node& Node::tag(std::string tag) {
  mutableModifiers().tag = std::move(tag);
  return *this;
}

// A missing length is not resolved here but stays empty in the entry, leaving the default to the
// layout.
Node& Node::padding(std::optional<double> length) { return padding(Edges::all, length); }
// Adds an entry instead of replacing one, so two paddings both remain, and their place among
// frames, offsets and backgrounds is kept. The other layout methods below work the same way.
Node& Node::padding(Edges edges, std::optional<double> length) {
  LayoutModifier m;
  m.type = LayoutModifier::Type::padding;
  m.edges = edges;
  m.length = length;
  mutableModifiers().layout.push_back(std::move(m));
  return *this;
}
Node& Node::frame(FrameOptions options) {
  LayoutModifier m;
  m.type = LayoutModifier::Type::frame;
  m.frame = options;
  // The alignment is also put in the entry's common field, which fixed and flexible frames,
  // backgrounds and overlays all fill, so it can be read without looking at the type.
  m.alignment = options.alignment;
  mutableModifiers().layout.push_back(std::move(m));
  return *this;
}
Node& Node::frame(FlexFrameOptions options) {
  LayoutModifier m;
  m.type = LayoutModifier::Type::flexFrame;
  m.flex = options;
  m.alignment = options.alignment;
  mutableModifiers().layout.push_back(std::move(m));
  return *this;
}
Node& Node::fixedSize(bool horizontal, bool vertical) {
  LayoutModifier m;
  m.type = LayoutModifier::Type::fixedSize;
  m.horizontal = horizontal;
  m.vertical = vertical;
  mutableModifiers().layout.push_back(std::move(m));
  return *this;
}
Node& Node::offset(double x, double y) {
  LayoutModifier m;
  m.type = LayoutModifier::Type::offset;
  m.x = x;
  m.y = y;
  mutableModifiers().layout.push_back(std::move(m));
  return *this;
}
// The colour becomes a node of its own, so both forms of background end up as the same kind of
// entry.
Node& Node::background(Color color) { return background(ColorFill(std::move(color))); }
Node& Node::background(Node content, Alignment alignment) {
  LayoutModifier m;
  m.type = LayoutModifier::Type::background;
  // Held through a shared pointer to const: copying the modifiers on a write shares the content
  // tree rather than duplicating it.
  m.content = std::make_shared<const Node>(std::move(content));
  m.alignment = alignment;
  mutableModifiers().layout.push_back(std::move(m));
  return *this;
}
Node& Node::overlay(Node content, Alignment alignment) {
  LayoutModifier m;
  m.type = LayoutModifier::Type::overlay;
  m.content = std::make_shared<const Node>(std::move(content));
  m.alignment = alignment;
  mutableModifiers().layout.push_back(std::move(m));
  return *this;
}

Node& Node::listRowSeparatorHidden(bool hidden) {
  mutableModifiers().rowSeparatorsHidden = hidden;
  return *this;
}
Node& Node::listRowInsets(EdgeInsets insets) {
  mutableModifiers().rowInsets = insets;
  return *this;
}
Node& Node::listRowBackground(Color color) {
  mutableModifiers().rowBackground = std::move(color);
  return *this;
}

// Appends, so a second tap action joins the first instead of replacing it. Tasks and height
// callbacks below accumulate too.
Node& Node::onTapGesture(std::function<void()> action) {
  mutableModifiers().taps.push_back(std::move(action));
  return *this;
}
// The body is only stored here; nothing is started by building the node.
Node& Node::task(std::function<asio::awaitable<void>()> body) {
  mutableModifiers().tasks.push_back(TaskSpec{std::move(body)});
  return *this;
}
Node& Node::onGeometryChange(std::function<void(double height)> action) {
  mutableModifiers().heightChanges.push_back(std::move(action));
  return *this;
}
// Treats the boolean as a focus value to be matched against true, so the general template handles
// this case as well.
Node& Node::focused(Binding<bool> state) { return focused<bool, bool>(std::move(state), true); }

// Both lambdas hold the binding, so the presented state is read at the moment of asking, not when
// the tree is built. Dismissing writes false back through it, which keeps the binding the one
// source of that state. The content is a function and is not built here.
Node& Node::sheet(Binding<bool> isPresented, std::function<Node()> content) {
  Presentation p;
  p.type = Presentation::Type::sheet;
  p.isPresented = [isPresented] { return isPresented.get(); };
  p.dismiss = [isPresented] { isPresented.set(false); };
  p.content = std::move(content);
  mutableModifiers().presentations.push_back(std::move(p));
  return *this;
}
Node& Node::popover(Binding<bool> isPresented, Edge arrowEdge, std::function<Node()> content) {
  Presentation p;
  p.type = Presentation::Type::popover;
  p.isPresented = [isPresented] { return isPresented.get(); };
  p.dismiss = [isPresented] { isPresented.set(false); };
  p.content = std::move(content);
  p.arrowEdge = arrowEdge;
  mutableModifiers().presentations.push_back(std::move(p));
  return *this;
}
Node& Node::alert(TextValue title, Binding<bool> isPresented, std::function<std::vector<AlertButton>()> buttons,
                  std::function<std::optional<std::string>()> message) {
  Presentation p;
  p.type = Presentation::Type::alert;
  p.isPresented = [isPresented] { return isPresented.get(); };
  p.dismiss = [isPresented] { isPresented.set(false); };
  // The title is fixed when the alert is declared, unlike the buttons and the message, which are
  // functions evaluated later.
  p.title = [text = title.text()] { return text; };
  p.buttons = std::move(buttons);
  // A missing message becomes a function that returns no text, so readers can call it without
  // testing for null first.
  p.message = message ? std::move(message) : [] { return std::optional<std::string>(); };
  mutableModifiers().presentations.push_back(std::move(p));
  return *this;
}

namespace detail {
// A whole list takes a single place among its siblings, even when it is empty. The position of the
// children after it therefore does not depend on the list's length.
void append(std::vector<Node>& out, std::vector<Node> nodes) { out.push_back(Group(std::move(nodes))); }
}  // namespace detail

// Only the horizontal alignment is open to choice in a vertical stack; the other axis is filled
// with centre so that the three stacks can share one payload type. HStack does the reverse.
Node VStack(VStackOptions options, std::vector<Node> children) {
  return Node(Kind::vstack, StackData{Alignment{options.alignment, VerticalAlignment::center}, options.spacing},
              std::move(children));
}
Node HStack(HStackOptions options, std::vector<Node> children) {
  return Node(Kind::hstack, StackData{Alignment{HorizontalAlignment::center, options.alignment}, options.spacing},
              std::move(children));
}
// Both axes of the alignment count here, and the spacing stays empty because the children are
// layered rather than placed in a row.
Node ZStack(ZStackOptions options, std::vector<Node> children) {
  return Node(Kind::zstack, StackData{options.alignment, std::nullopt}, std::move(children));
}
Node Group(std::vector<Node> children) { return Node(Kind::group, {}, std::move(children)); }
// Calls row for each index at once, in order, and keeps neither function afterwards, so they may
// capture locals by reference. A count of 0 gives an empty group.
Node ForEach(std::size_t count, const std::function<Node(std::size_t)>& row,
             const std::function<std::string(std::size_t)>& id) {
  std::vector<Node> children;
  children.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Node child = row(i);
    // Set after the row is built, so this identity replaces one that the row gave itself. Without
    // an id function the row's own identity, if any, stands.
    if (id) child.id(id(i));
    children.push_back(std::move(child));
  }
  return Group(std::move(children));
}

Node Spacer(std::optional<double> minLength) { return Node(Kind::spacer, SpacerData{minLength}); }
Node Divider() { return Node(Kind::divider); }
Node Text(TextValue text) {
  TextData data;
  data.runs.push_back(TextRun{std::move(text).take(), std::nullopt, std::nullopt, std::nullopt});
  return Node(Kind::text, std::move(data));
}
Node Text(std::vector<TextRun> runs) {
  TextData data;
  data.runs = std::move(runs);
  // Marks text given as runs even if there is only one, which keeps it distinguishable from plain
  // text, also stored as a single run.
  data.isRuns = true;
  return Node(Kind::text, std::move(data));
}
Node Label(TextValue title, std::string systemImage) { return Label(std::move(title), Image(std::move(systemImage))); }
// The title sits in the payload and the icon is the only child, unlike a button or toggle, whose
// label is the child.
Node Label(TextValue title, Node icon) { return Node(Kind::label, LabelData{title.text()}, {std::move(icon)}); }
Node Image(ImageResource resource) {
  ImageData data;
  data.source = ImageData::Source::resource;
  data.resource = std::move(resource);
  return Node(Kind::image, std::move(data));
}
Node Image(std::string systemName) {
  ImageData data;
  data.source = ImageData::Source::system;
  data.symbol = std::move(systemName);
  return Node(Kind::image, std::move(data));
}
// The pixels are opaque here and kept alive by the shared pointer for as long as a node refers to
// them. Nothing reads them, so the dimensions must be passed alongside.
Node Image(int pixelWidth, int pixelHeight, std::shared_ptr<const void> pixels) {
  ImageData data;
  data.source = ImageData::Source::data;
  data.pixelWidth = pixelWidth;
  data.pixelHeight = pixelHeight;
  data.pixels = std::move(pixels);
  return Node(Kind::image, std::move(data));
}
Node ColorFill(Color color) { return Node(Kind::color, ColorData{std::move(color)}); }
Node Button(TextValue title, std::function<void()> action, ButtonRole role) {
  return Button(std::move(action), Text(std::move(title)), role);
}
Node Button(std::function<void()> action, Node label, ButtonRole role) {
  return Node(Kind::button, ButtonData{role, std::move(action)}, {std::move(label)});
}
// The short form gives a single-line field with no caret binding; the form below takes both from
// its options.
Node TextField(TextValue title, Binding<std::string> text) {
  return Node(Kind::textField, TextFieldData{title.text(), std::move(text), false, std::nullopt});
}
Node TextField(TextValue title, Binding<std::string> text, TextFieldOptions options) {
  return Node(Kind::textField,
              TextFieldData{title.text(), std::move(text), options.multiline, std::move(options.caret)});
}
Node Toggle(TextValue title, Binding<bool> isOn) { return Toggle(std::move(isOn), Text(std::move(title))); }
Node Toggle(Binding<bool> isOn, Node label) { return Node(Kind::toggle, ToggleData{std::move(isOn)}, {std::move(label)}); }
Node Slider(Binding<double> value, double lower, double upper, Node label, std::optional<double> step) {
  return Node(Kind::slider, SliderData{std::move(value), lower, upper, step}, {std::move(label)});
}
// The label is always child 0 and the items follow from 1, with no marker between them, so code
// that walks the children must keep to this order.
Node Menu(Node label, std::vector<Node> items) {
  std::vector<Node> children;
  children.reserve(items.size() + 1);
  children.push_back(std::move(label));
  for (auto& item : items) children.push_back(std::move(item));
  return Node(Kind::menu, MenuData{}, std::move(children));
}
Node DatePicker(TextValue title, Binding<Date> date) {
  return Node(Kind::datePicker, DatePickerData{title.text(), std::move(date)});
}
Node ProgressView(std::optional<double> fraction) { return Node(Kind::progressView, ProgressData{fraction}); }
Node GroupBox(Node content) { return Node(Kind::groupBox, GroupBoxData{}, {std::move(content)}); }
Node ScrollView(Axes axes, bool showsIndicators, Node content) {
  return Node(Kind::scrollView, ScrollData{axes, showsIndicators}, {std::move(content)});
}
// Unlike ForEach, this builds no rows: it stores the count and the functions, and the node has no
// children of its own. Whatever the functions capture must therefore live as long as the node and
// its copies.
Node LazyVStack(VStackOptions options, std::size_t count, std::function<Node(std::size_t)> row,
                std::function<std::string(std::size_t)> id) {
  return Node(Kind::lazyVStack, LazyData{options.alignment, options.spacing, count, std::move(id), std::move(row)});
}

}  // namespace ui
