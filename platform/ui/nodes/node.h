#pragma once

// The node tree: what a view's body() builds and what the layer lays out, dumps and draws.
//
// A `Node` is a cheap handle (copies share the data; a modifier on a shared node copies it
// first). Builders make the node kinds (`VStack`, `Text`, `Button`, ...); modifiers are member
// functions that change the node they are called on and return it, so they chain:
//
//   return ui::VStack({.spacing = 0},
//                     ui::Text("Murvane Kelto"),
//                     ui::Text(ui::localized("Version %@", bundle, version)).font(ui::Font::caption()))
//       .frame({.width = 450});
//
// A view value converts to a node (`ui::Node(MyView{...})` or directly as a child); the layer
// evaluates it at its place in the tree. Layout modifiers (padding, frames, fixed size, offset,
// background, overlay) apply in the order they were called, each around the previous ones; the
// other attributes (font, colour, disabled, ...) apply to the node's whole subtree, an inner
// setting winning over an outer one.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "platform/foundation/localization.h"
#include "platform/ui/nodes/binding.h"
#include "platform/ui/nodes/color.h"
#include "platform/ui/nodes/style.h"

namespace foundation {
class Bundle;
}

namespace ui {

class Node;
class Place;  // a view's storage, platform/ui

enum class Kind : std::uint8_t {
  empty,  // nothing (keeps its position among siblings)
  group,  // its children take part in the parent's layout (ForEach)
  view,   // a view value, evaluated at its place
  vstack,
  hstack,
  zstack,
  spacer,
  divider,
  text,
  label,
  image,
  color,
  button,
  textField,
  toggle,
  slider,
  picker,
  tabView,
  menu,
  datePicker,
  progressView,
  groupBox,
  scrollView,
  lazyVStack,
  table,
};

// The kinds a person operates (focus moves among them; a disabled one shows as such).
constexpr bool isControl(Kind kind) {
  switch (kind) {
    case Kind::button:
    case Kind::textField:
    case Kind::toggle:
    case Kind::slider:
    case Kind::picker:
    case Kind::tabView:
    case Kind::menu:
    case Kind::datePicker:
    case Kind::table:
      return true;
    default:
      return false;
  }
}

// The kind as the dump writes it ("VStack", "TextField", ...).
std::string_view kindName(Kind kind);

// A title or text: verbatim, or the text of a localisation key looked up when it is made.
class TextValue {
 public:
  TextValue() = default;
  TextValue(const char* text) : text_(text) {}                 // NOLINT: verbatim text
  TextValue(std::string text) : text_(std::move(text)) {}      // NOLINT
  TextValue(std::string_view text) : text_(text) {}            // NOLINT
  const std::string& text() const { return text_; }
  std::string take() && { return std::move(text_); }

 private:
  std::string text_;
};

// The text of `key` in `bundle`'s table (default "Localizable"), filled with `args` by
// foundation::localizedFormat.
template <class... Args>
TextValue localized(std::string_view key, const foundation::Bundle& bundle, const Args&... args);
TextValue localizedIn(std::string_view key, const foundation::Bundle& bundle, std::string_view table,
                      std::span<const foundation::FormatArgument> args = {});

struct TextRun {
  std::string text;
  std::optional<Color> color;
  std::optional<Font> font;
  std::optional<std::string> language;
  friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Point sizes of frames and paddings; an absent value leaves the axis to the content.
struct FrameOptions {
  std::optional<double> width{}, height{};
  Alignment alignment = Alignment::center();
};
struct FlexFrameOptions {
  std::optional<double> minWidth{}, idealWidth{}, maxWidth{};
  std::optional<double> minHeight{}, idealHeight{}, maxHeight{};
  Alignment alignment = Alignment::center();
};

struct EdgeInsets {
  double top = 0, leading = 0, bottom = 0, trailing = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct ClipShape {
  enum class Type : std::uint8_t { rectangle, roundedRectangle, circle } type = Type::rectangle;
  double cornerRadius = 0;
  bool continuous = false;
  static ClipShape rounded(double radius, bool continuous = false) {
    return {Type::roundedRectangle, radius, continuous};
  }
  friend bool operator==(const ClipShape&, const ClipShape&) = default;
};

enum class HierarchicalStyle : std::uint8_t { primary, secondary, tertiary };
enum class ContentMode : std::uint8_t { none, fit, fill };

struct LayoutModifier {
  enum class Type : std::uint8_t { padding, frame, flexFrame, fixedSize, offset, background, overlay };
  Type type = Type::padding;
  // padding: the edges and the length in points (none: the standard padding, 16 points)
  Edges edges = Edges::all;
  std::optional<double> length;
  FrameOptions frame;
  FlexFrameOptions flex;
  bool horizontal = true, vertical = true;  // fixedSize
  double x = 0, y = 0;                      // offset
  std::shared_ptr<const Node> content;      // background, overlay
  Alignment alignment = Alignment::center();
};

// A value compared between evaluations for onChange.
class ChangeValue {
 public:
  virtual ~ChangeValue() = default;
  virtual bool equals(const ChangeValue& other) const = 0;
};

struct ChangeWatch {
  std::shared_ptr<const ChangeValue> value;
  std::function<void(const ChangeValue& old)> action;  // runs with the previous evaluation's value
};

// A `.focused(...)` binding of a control.
struct FocusBinding {
  std::function<bool()> isFocused;
  std::function<void()> focus;    // the control took the focus
  std::function<void()> unfocus;  // the control lost it to one that does not hold this binding
  const void* state = nullptr;    // the focus state's storage (identifies the binding's family)
};

struct AlertButton {
  TextValue title;
  ButtonRole role = ButtonRole::none;
  std::function<void()> action;
};

struct Presentation {
  enum class Type : std::uint8_t { sheet, popover, alert };
  Type type = Type::sheet;
  std::function<bool()> isPresented;
  std::function<void()> dismiss;              // closes it from outside: writes false or none
  std::function<std::string()> identity;      // sheet(item:): the item's identity
  std::function<Node()> content;              // sheets and popovers
  Edge arrowEdge = Edge::top;                 // popovers
  std::function<std::string()> title;         // alerts
  std::function<std::optional<std::string>()> message;
  std::function<std::vector<AlertButton>()> buttons;
};

struct TaskSpec {
  std::function<asio::awaitable<void>()> body;
};

// The attributes a node carries beside its kind.
struct Modifiers {
  std::optional<Font> font;
  std::optional<Color> color;
  std::optional<HierarchicalStyle> style;
  std::optional<std::string> language;
  bool lineLimitSet = false;
  std::optional<int> lineLimit;
  std::optional<TextAlignment> multilineAlignment;
  std::optional<double> minimumScaleFactor;
  bool monospacedDigit = false;
  std::optional<bool> textSelection;
  bool redacted = false;
  std::optional<ControlSize> controlSize;
  bool labelsHidden = false;
  std::optional<ButtonStyle> buttonStyle;
  std::optional<ToggleStyle> toggleStyle;
  std::optional<PickerStyle> pickerStyle;
  std::optional<TextFieldStyle> textFieldStyle;
  std::optional<MenuStyle> menuStyle;
  bool autocorrectionDisabled = false;
  std::string identifier;
  std::optional<std::string> explicitId;
  std::optional<std::string> accessibilityLabel;
  std::optional<std::string> help;
  bool disabled = false;
  double opacity = 1;
  double scale = 1;
  std::optional<ClipShape> clip;
  bool resizable = false;
  ContentMode contentMode = ContentMode::none;
  std::vector<LayoutModifier> layout;
  std::vector<std::function<void()>> taps;
  std::vector<ChangeWatch> changes;
  std::vector<TaskSpec> tasks;
  std::vector<std::function<void(double)>> heightChanges;
  // A platform view's node: told the laid-out size (points) after a layout in which it changed.
  std::function<void(double width, double height)> platformFrame;
  std::optional<FocusBinding> focus;
  std::vector<Presentation> presentations;
  bool rowSeparatorsHidden = false;
  std::optional<EdgeInsets> rowInsets;
  std::optional<Color> rowBackground;
  std::optional<std::string> tag;  // a picker item's or tab's tag, as text
  bool animated = false;            // changes animate with the default animation (not drawn here)
  bool wholeRectangle = false;      // contentShape: clicks land anywhere in its bounds
};

// A view value inside a node tree (see platform/ui/view.h).
class ViewBase {
 public:
  virtual ~ViewBase() = default;
  virtual const std::type_info& type() const = 0;
  // A fresh copy of the value for one evaluation.
  virtual std::shared_ptr<ViewBase> clone() const = 0;
  // Connects the value's properties to the storage of its place, in order.
  virtual void connect(Place& place) = 0;
  // What the value shows at its place.
  virtual Node evaluate(Place& place) = 0;
};

// Per-kind data.
struct StackData {
  Alignment alignment;
  std::optional<double> spacing;  // points; none: the default spacing (8 points)
};
struct SpacerData {
  std::optional<double> minLength;
};
struct TextData {
  std::vector<TextRun> runs;  // plain text is one run without attributes
  bool isRuns = false;        // made from runs (the dump lists them)
  std::string joined() const;
};
struct ImageData {
  enum class Source : std::uint8_t { resource, system, data };
  Source source = Source::system;
  std::optional<ImageResource> resource;
  std::string symbol;
  int pixelWidth = 0, pixelHeight = 0;
  std::shared_ptr<const void> pixels;  // decoded image, owned by whoever made it
};
struct LabelData {
  std::string title;  // children[0] is the icon
};
struct ColorData {
  Color color;
};
struct ButtonData {
  ButtonRole role = ButtonRole::none;
  std::function<void()> action;  // children[0] is the label
};
struct TextFieldData {
  std::string title;
  std::optional<Binding<std::string>> text;
  // A multi-line editor (a platform text view): its text wraps over as many lines as it takes and
  // Enter breaks the line.
  bool multiline = false;
  // A platform field's own caret, in grapheme clusters (AppKit's text objects keep their
  // selection); none: the display keeps the caret.
  std::optional<Binding<std::size_t>> caret;
};
struct ToggleData {
  std::optional<Binding<bool>> isOn;  // children[0] is the label
};
struct SliderData {
  std::optional<Binding<double>> value;
  double lower = 0, upper = 1;
  std::optional<double> step;  // none: continuous
};
struct PickerItemData {
  bool selected = false;
  std::function<void()> choose;
};
struct PickerData {
  std::string title;
  std::vector<PickerItemData> items;  // children are the items' labels, in order
};
struct TabData {
  std::string title;
  bool selected = false;
  std::function<void()> choose;
};
struct TabViewData {
  std::vector<TabData> tabs;  // children[0] is the selected tab's content
};
struct MenuData {};  // children[0] is the label, then the items (buttons)
using Date = std::chrono::system_clock::time_point;
struct DatePickerData {
  std::string title;
  std::optional<Binding<Date>> date;
};
struct ProgressData {
  std::optional<double> fraction;  // none: indeterminate (a spinner)
};
struct GroupBoxData {};  // children[0] is the content
struct ScrollData {
  Axes axes = Axes::vertical;
  bool showsIndicators = true;
};  // children[0] is the content
struct LazyData {
  HorizontalAlignment alignment = HorizontalAlignment::center;
  std::optional<double> spacing;
  std::size_t count = 0;
  std::function<std::string(std::size_t)> id;
  std::function<Node(std::size_t)> row;  // declared row; after evaluation, the evaluated row
};
struct TableColumnData {
  std::string title;
  std::optional<double> minWidth, idealWidth, maxWidth;
  std::optional<std::string> sortKey;
};
struct TableSectionData {
  std::optional<std::string> header;
  std::size_t first = 0, count = 0;
};
struct SortDescriptor {
  std::string key;
  bool forward = true;
  friend bool operator==(const SortDescriptor&, const SortDescriptor&) = default;
};
struct TableData {
  std::vector<TableColumnData> columns;
  std::vector<TableSectionData> sections;  // empty: one list without headers
  std::size_t rowCount = 0;
  std::function<std::string(std::size_t)> rowId;
  // Declared: the cell of a row and column. After evaluation `row` gives the evaluated row (a group
  // of its cells).
  std::function<Node(std::size_t row, std::size_t column)> cell;
  std::function<Node(std::size_t row)> row;
  std::optional<std::string> selection;
  std::function<void(std::optional<std::string>)> select;  // writes nothing for the selected row
  std::vector<SortDescriptor> sortOrder;
  std::function<void(std::size_t column)> sortBy;  // the sort rule of a chosen column
};
struct ViewData {
  std::shared_ptr<ViewBase> view;
};

using Payload = std::variant<std::monostate, StackData, SpacerData, TextData, ImageData, LabelData, ColorData,
                             ButtonData, TextFieldData, ToggleData, SliderData, PickerData, TabViewData, MenuData,
                             DatePickerData, ProgressData, GroupBoxData, ScrollData, LazyData, TableData, ViewData>;

struct NodeData {
  Kind kind = Kind::empty;
  std::vector<Node> children;
  // Shared between copies (an evaluated node shares its declaration's); never changed once made.
  std::shared_ptr<const Payload> payload = empty();
  std::shared_ptr<Modifiers> modifiers;  // shared between copies until one changes them
  std::uint64_t id = 0;  // after evaluation: the node's identity at its place

  // Defined where Node is complete (node.cpp).
  NodeData();
  NodeData(Kind k, Payload p);
  NodeData(const NodeData&);
  NodeData& operator=(const NodeData&);
  ~NodeData();

 private:
  static const std::shared_ptr<const Payload>& empty();
};

// How a value type becomes a view node: types with a body() here; platform views in
// platform/ui/representable.h.
template <class V>
struct ViewAdapter {};

template <class V>
concept HasBody = requires(const V& v) {
  { v.body() } -> std::convertible_to<Node>;
};

template <class V>
concept ViewValue = requires(V v) { ViewAdapter<std::remove_cvref_t<V>>::make(std::move(v)); };

class Node {
 public:
  Node() = default;
  Node(Kind kind, Payload payload = {}, std::vector<Node> children = {});
  explicit Node(std::shared_ptr<NodeData> data) : data_(std::move(data)) {}
  template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, Node> && ViewValue<V>)
  Node(V&& view)  // NOLINT: views convert to nodes
      : Node(Kind::view, ViewData{ViewAdapter<std::remove_cvref_t<V>>::make(std::forward<V>(view))}) {}

  Kind kind() const { return data_ ? data_->kind : Kind::empty; }
  bool isEmpty() const { return kind() == Kind::empty; }
  const NodeData* data() const { return data_.get(); }
  const std::vector<Node>& children() const;
  // The node's attributes (defaults when none were set).
  const Modifiers& modifiers() const;
  template <class T>
  const T* payload() const {
    return data_ ? std::get_if<T>(data_->payload.get()) : nullptr;
  }
  // The data for changing, copied first when shared.
  NodeData& mutableData();
  Modifiers& mutableModifiers();

  // Text and appearance (apply to the subtree).
  Node& font(Font font);
  Node& bold();
  Node& foregroundColor(Color color);
  Node& foregroundStyle(Color color) { return foregroundColor(std::move(color)); }
  Node& foregroundStyle(HierarchicalStyle style);
  Node& language(std::string identifier);
  Node& lineLimit(std::optional<int> lines);
  Node& multilineTextAlignment(TextAlignment alignment);
  Node& minimumScaleFactor(double factor);
  Node& monospacedDigit();
  Node& textSelection(bool enabled);
  Node& redacted(bool placeholder = true);
  Node& controlSize(ControlSize size);
  Node& labelsHidden();
  Node& buttonStyle(ButtonStyle style);
  Node& toggleStyle(ToggleStyle style);
  Node& pickerStyle(PickerStyle style);
  Node& textFieldStyle(TextFieldStyle style);
  Node& menuStyle(MenuStyle style);
  Node& autocorrectionDisabled(bool disabled = true);
  Node& disabled(bool disabled = true);
  Node& opacity(double value);
  Node& scaleEffect(double factor);
  Node& clipShape(ClipShape shape);
  Node& resizable();
  Node& scaledToFit() { return aspectRatio(ContentMode::fit); }
  Node& scaledToFill() { return aspectRatio(ContentMode::fill); }
  Node& aspectRatio(ContentMode mode);
  // Changes of `value` animate with the default animation. The cell grid does not animate: this is
  // kept for the dump (animation=default).
  template <class T>
  Node& animation(const T&) {
    mutableModifiers().animated = true;
    return *this;
  }
  // Clicks anywhere in the node's bounds count as clicks on it (its whole rectangle).
  Node& contentShape();

  // Identity and accessibility.
  Node& identifier(std::string identifier);  // "#identifier" in the dump and in targets
  Node& id(std::string identity);            // explicit identity: another one is another place
  Node& accessibilityLabel(std::string label);
  Node& help(TextValue text);
  Node& tag(std::string tag);

  // Layout.
  Node& padding(std::optional<double> length = std::nullopt);
  Node& padding(Edges edges, std::optional<double> length = std::nullopt);
  Node& frame(FrameOptions options);
  Node& frame(FlexFrameOptions options);
  Node& fixedSize(bool horizontal = true, bool vertical = true);
  Node& offset(double x, double y);
  Node& background(Color color);
  Node& background(Node content, Alignment alignment = Alignment::center());
  Node& overlay(Node content, Alignment alignment = Alignment::center());

  // Rows of tables and lazy stacks.
  Node& listRowSeparatorHidden(bool hidden = true);
  Node& listRowInsets(EdgeInsets insets);
  Node& listRowBackground(Color color);

  // Events.
  // Runs beside the control's own handling (a table row's cell: the click selects the row too).
  Node& onTapGesture(std::function<void()> action);
  // Runs after an evaluation in which `value` differs from the previous evaluation at this place,
  // with the old and new values; never at first appearance.
  template <class T, class F>
  Node& onChange(T value, F action);
  // Starts `body` on the main actor when the node appears; cancels it when it disappears.
  Node& task(std::function<asio::awaitable<void>()> body);
  // Reports the laid-out height (points) after a layout in which it changed, and at first layout.
  Node& onGeometryChange(std::function<void(double height)> action);
  // Ties the control to a focus state: it takes the focus when the state holds `value`, and sets
  // the state to `value` when a person focuses it.
  template <class T, class U>
  Node& focused(Binding<T> state, U value);
  Node& focused(Binding<bool> state);

  // Presentations.
  Node& sheet(Binding<bool> isPresented, std::function<Node()> content);
  // The sheet of the item's identity; another identity replaces the sheet, the same one updates it.
  template <class Item>
  Node& sheet(Binding<std::optional<Item>> item, std::function<std::string(const Item&)> identity,
              std::function<Node(const Item&)> content);
  Node& popover(Binding<bool> isPresented, Edge arrowEdge, std::function<Node()> content);
  Node& popover(Binding<bool> isPresented, std::function<Node()> content) {
    return popover(std::move(isPresented), Edge::top, std::move(content));
  }
  Node& alert(TextValue title, Binding<bool> isPresented, std::function<std::vector<AlertButton>()> buttons,
              std::function<std::optional<std::string>()> message = {});

 private:
  std::shared_ptr<NodeData> data_;
};

// Builders. Children are nodes, view values or lists of nodes (a group).
struct VStackOptions {
  HorizontalAlignment alignment = HorizontalAlignment::center;
  std::optional<double> spacing{};
};
struct HStackOptions {
  VerticalAlignment alignment = VerticalAlignment::center;
  std::optional<double> spacing{};
};
struct ZStackOptions {
  Alignment alignment = Alignment::center();
};

namespace detail {
inline void append(std::vector<Node>& out, Node node) { out.push_back(std::move(node)); }
void append(std::vector<Node>& out, std::vector<Node> nodes);
template <class V>
  requires ViewValue<V>
void append(std::vector<Node>& out, V&& view) {
  out.emplace_back(std::forward<V>(view));
}
template <class... C>
std::vector<Node> collect(C&&... children) {
  std::vector<Node> out;
  out.reserve(sizeof...(children));
  (append(out, std::forward<C>(children)), ...);
  return out;
}
}  // namespace detail

Node VStack(VStackOptions options, std::vector<Node> children);
Node HStack(HStackOptions options, std::vector<Node> children);
Node ZStack(ZStackOptions options, std::vector<Node> children);
template <class... C>
Node VStack(VStackOptions options, C&&... children) {
  return VStack(options, detail::collect(std::forward<C>(children)...));
}
template <class... C>
Node VStack(C&&... children) {
  return VStack(VStackOptions{}, detail::collect(std::forward<C>(children)...));
}
template <class... C>
Node HStack(HStackOptions options, C&&... children) {
  return HStack(options, detail::collect(std::forward<C>(children)...));
}
template <class... C>
Node HStack(C&&... children) {
  return HStack(HStackOptions{}, detail::collect(std::forward<C>(children)...));
}
template <class... C>
Node ZStack(ZStackOptions options, C&&... children) {
  return ZStack(options, detail::collect(std::forward<C>(children)...));
}
template <class... C>
Node ZStack(C&&... children) {
  return ZStack(ZStackOptions{}, detail::collect(std::forward<C>(children)...));
}

// Children laid out in the parent's place.
Node Group(std::vector<Node> children);
// One child per index; with `id`, each child's explicit identity.
Node ForEach(std::size_t count, const std::function<Node(std::size_t)>& row,
             const std::function<std::string(std::size_t)>& id = {});

Node Spacer(std::optional<double> minLength = std::nullopt);
Node Divider();
Node Text(TextValue text);
Node Text(std::vector<TextRun> runs);
Node Label(TextValue title, std::string systemImage);
Node Label(TextValue title, Node icon);
Node Image(ImageResource resource);
Node Image(std::string systemName);
Node Image(int pixelWidth, int pixelHeight, std::shared_ptr<const void> pixels);
Node ColorFill(Color color);
Node Button(TextValue title, std::function<void()> action, ButtonRole role = ButtonRole::none);
Node Button(std::function<void()> action, Node label, ButtonRole role = ButtonRole::none);
Node TextField(TextValue title, Binding<std::string> text);
struct TextFieldOptions {
  bool multiline = false;
  std::optional<Binding<std::size_t>> caret{};
};
// A platform view's text field or text view (see TextFieldData).
Node TextField(TextValue title, Binding<std::string> text, TextFieldOptions options);
Node Toggle(TextValue title, Binding<bool> isOn);
Node Toggle(Binding<bool> isOn, Node label);
Node Slider(Binding<double> value, double lower, double upper, Node label = {}, std::optional<double> step = {});

template <class T>
struct PickerItem {
  T tag;
  Node label;
};
template <class T>
Node Picker(TextValue title, Binding<T> selection, std::vector<PickerItem<T>> items);

template <class T>
struct Tab {
  TextValue title;
  T tag;
  std::function<Node()> content;
};
template <class T>
Node TabView(Binding<T> selection, std::vector<Tab<T>> tabs);

Node Menu(Node label, std::vector<Node> items);
Node DatePicker(TextValue title, Binding<Date> date);
Node ProgressView(std::optional<double> fraction = std::nullopt);
Node GroupBox(Node content);
Node ScrollView(Axes axes, bool showsIndicators, Node content);
inline Node ScrollView(Node content) { return ScrollView(Axes::vertical, true, std::move(content)); }
// Rows built only while they are in the window's viewport.
Node LazyVStack(VStackOptions options, std::size_t count, std::function<Node(std::size_t)> row,
                std::function<std::string(std::size_t)> id);

// --- templates -------------------------------------------------------------------------------

template <class... Args>
TextValue localized(std::string_view key, const foundation::Bundle& bundle, const Args&... args) {
  const std::vector<foundation::FormatArgument> list{foundation::detail::formatArgument(args)...};
  return localizedIn(key, bundle, {}, list);
}

namespace detail {
template <class T>
class TypedChangeValue final : public ChangeValue {
 public:
  explicit TypedChangeValue(T v) : value(std::move(v)) {}
  bool equals(const ChangeValue& other) const override {
    const auto* typed = dynamic_cast<const TypedChangeValue*>(&other);
    return typed && typed->value == value;
  }
  T value;
};
}  // namespace detail

template <class T, class F>
Node& Node::onChange(T value, F action) {
  using Value = detail::TypedChangeValue<T>;
  auto current = std::make_shared<const Value>(std::move(value));
  mutableModifiers().changes.push_back(ChangeWatch{
      current, [current, action = std::move(action)](const ChangeValue& old) {
        action(static_cast<const Value&>(old).value, current->value);
      }});
  return *this;
}

template <class T, class U>
Node& Node::focused(Binding<T> state, U given) {
  auto& m = mutableModifiers();
  T value(std::move(given));
  FocusBinding binding;
  binding.isFocused = [state, value] { return state.get() == value; };
  binding.focus = [state, value] { state.set(value); };
  binding.unfocus = [state, value] {
    if (state.get() == value) state.set(T{});
  };
  m.focus = std::move(binding);
  return *this;
}

template <class Item>
Node& Node::sheet(Binding<std::optional<Item>> item, std::function<std::string(const Item&)> identity,
                  std::function<Node(const Item&)> content) {
  Presentation p;
  p.type = Presentation::Type::sheet;
  p.isPresented = [item] { return item.get().has_value(); };
  p.dismiss = [item] { item.set(std::nullopt); };
  p.identity = [item, identity] {
    auto value = item.get();
    return value ? identity(*value) : std::string();
  };
  p.content = [item, content] {
    auto value = item.get();
    return value ? content(*value) : Node();
  };
  mutableModifiers().presentations.push_back(std::move(p));
  return *this;
}

template <class T>
Node Picker(TextValue title, Binding<T> selection, std::vector<PickerItem<T>> items) {
  PickerData data;
  data.title = title.text();
  std::vector<Node> labels;
  const T current = selection.get();
  for (auto& item : items) {
    data.items.push_back(PickerItemData{item.tag == current, [selection, tag = item.tag] {
                                          if (!(selection.get() == tag)) selection.set(tag);
                                        }});
    labels.push_back(std::move(item.label));
  }
  return Node(Kind::picker, std::move(data), std::move(labels));
}

template <class T>
Node TabView(Binding<T> selection, std::vector<Tab<T>> tabs) {
  TabViewData data;
  const T current = selection.get();
  Node content;
  for (auto& tab : tabs) {
    bool selected = tab.tag == current;
    if (selected && tab.content) content = tab.content();
    data.tabs.push_back(TabData{tab.title.text(), selected, [selection, tag = tab.tag] {
                                  if (!(selection.get() == tag)) selection.set(tag);
                                }});
  }
  return Node(Kind::tabView, std::move(data), {std::move(content)});
}

// A view with a body.
template <class V>
class BodyView final : public ViewBase {
 public:
  explicit BodyView(V value) : value_(std::move(value)) {}
  const std::type_info& type() const override { return typeid(V); }
  std::shared_ptr<ViewBase> clone() const override { return std::make_shared<BodyView>(value_); }
  void connect(Place& place) override;
  Node evaluate(Place&) override { return value_.body(); }
  V& value() { return value_; }

 private:
  V value_;
};

template <class V>
concept HasProperties = requires(V& v) { v.properties(); };

template <class V>
void BodyView<V>::connect(Place& place) {
  if constexpr (HasProperties<V>) {
    std::size_t index = 0;
    std::apply([&](auto&... property) { (property.connect(place, index++), ...); }, value_.properties());
  }
}

template <class V>
  requires HasBody<V>
struct ViewAdapter<V> {
  static std::shared_ptr<ViewBase> make(V view) { return std::make_shared<BodyView<V>>(std::move(view)); }
};

}  // namespace ui
