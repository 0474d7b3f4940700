/*
 * Turns a window's view graphs into a layout measured in character cells, and carries out actions
 * such as presses, typing and scrolling on that layout. pass() draws the window, runs change
 * handlers, lays out, settles the focus and repeats until the state is quiet or a round limit is
 * reached. Actions that name a target go through resolve() to an element index, then to a method
 * that works on that index, calls the bindings or callbacks held in the element's node and
 * requests another pass. Indices are good for the current layout_ alone, whereas focus_ holds an
 * element id, so the focus can carry over to a new layout.
 */
#include "platform/ui/display.h"

#include <asio/post.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>

#include "platform/log/logger.h"
#include "platform/ui/nodes/dump.h"
#include "platform/ui/nodes/text_metrics.h"

namespace ui {
namespace {

// Upper bound on the evaluation rounds of one pass(), so handlers that keep changing state cannot
// loop forever.
constexpr int kMaxRounds = 64;

// Created on first use and deliberately left undeleted: it stays usable even while other static
// objects are being destroyed at exit.
const oslog::Logger& log() {
  static const auto* logger = new oslog::Logger("ui", "display");
  return *logger;
}

// Null for elements that are not nodes and for nodes without modifiers, so callers test the
// pointer before use. The pointer is borrowed from the element's node.
const Modifiers* modifiersOf(const Element& e) {
  return e.type == ElementType::node && e.node && e.node->modifiers ? e.node->modifiers.get() : nullptr;
}

std::string describe(std::string_view target) { return std::string(target); }

// The one text field among the descendants of element `index` (which come after it), or -1.
int onlyFieldIn(const Layout& layout, std::size_t index) {
  int found = -1;
  // Relies on parents standing before their children, and on a subtree being one unbroken run of
  // elements.
  for (std::size_t i = index + 1; i < layout.elements.size(); ++i) {
    // Climbs until the ancestor's index is no longer above `index`. With index 3, an element whose
    // parent is 4, itself a child of 3, ends at 3 and is inside; one whose parent is 1 ends at 1,
    // which means the subtree is over.
    int ancestor = layout.elements[i].parent;
    while (ancestor > static_cast<int>(index)) ancestor = layout.elements[ancestor].parent;
    if (ancestor != static_cast<int>(index)) break;
    const Element& e = layout.elements[i];
    if (e.type != ElementType::node || e.kind != Kind::textField) continue;
    // Two fields make the choice ambiguous, which is reported the same way as finding none.
    if (found >= 0) return -1;
    found = static_cast<int>(i);
  }
  return found;
}

// The byte offset of grapheme `index` of `text`.
std::size_t graphemeOffset(std::string_view text, std::size_t index) {
  auto clusters = graphemes(text);
  // An index past the last grapheme gives the end of the text, so a caret behind the final
  // character is valid: for "ab", index 2 gives offset 2.
  if (index >= clusters.size()) return text.size();
  return clusters[index].begin;
}

// Reads YYYY-MM-DD as a local date and keeps the local time of day of `current`: "2024-03-05" with
// a current value at 14:30 gives 5 March 2024, 14:30. The result has whole seconds.
std::optional<Date> parseDate(std::string_view text, Date current) {
  int y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Exactly n characters must be consumed, so "1a" fails as a month. A minus sign gets past
  // from_chars, but the range checks below then reject the number.
  auto number = [&](std::size_t at, std::size_t n, int& out) {
    auto r = std::from_chars(text.data() + at, text.data() + at + n, out);
    return r.ec == std::errc() && r.ptr == text.data() + at + n;
  };
  if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  // The clock counts nanoseconds in 64 bits: about 1678 to 2261.
  if (y < 1700 || y > 2200) return std::nullopt;
  std::time_t now = std::chrono::system_clock::to_time_t(current);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  // Lets mktime work out whether daylight saving applies on the new date; the flag copied from
  // `current` may be wrong there and would shift the hour.
  tm.tm_isdst = -1;
  // mktime normalises impossible dates rather than refusing them: 2023-02-30 comes back as 2
  // March. Comparing day and month with this copy catches that.
  std::tm check = tm;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1) || tm.tm_mday != check.tm_mday || tm.tm_mon != check.tm_mon) return std::nullopt;
  return std::chrono::system_clock::from_time_t(t);
}

}  // namespace

// Fills in the system clock and the standard defaults when the options leave them out, then
// registers with the window and requests the first pass. Without an executor that request posts
// nothing, and displayNow() has to be called to get a layout.
Display::Display(std::shared_ptr<appkit::NSWindow> window, Options options) : window_(std::move(window)) {
  environment_.executor = options.executor;
  environment_.clock = options.clock ? options.clock : &dispatch::system_clock();
  environment_.defaults = options.defaults ? options.defaults : foundation::UserDefaults::standard();
  environment_.appearance = options.appearance;
  window_->setDisplay(this);
  setNeedsDisplay();
}

// Clearing the flag turns posted passes and the request callbacks handed to graphs into no-ops,
// since they check it before touching this object. The window is detached only if it still points
// here, so a display that has since taken over stays registered.
Display::~Display() {
  *alive_ = false;
  if (window_->display() == this) window_->setDisplay(nullptr);
}

// The environment is handed to graphs when they are evaluated, so the new appearance shows from
// the next pass on.
void Display::setAppearance(Appearance appearance) {
  environment_.appearance = appearance;
  setNeedsDisplay();
}

Size Display::windowCells() const {
  auto size = window_->contentSize();
  return {columnsForPoints(size.width), linesForPoints(size.height)};
}

// Cheap to call repeatedly: requests made before the posted pass has run collapse into that one.
// During a pass nothing is posted; again_ makes the running loop go round once more instead.
void Display::setNeedsDisplay() {
  if (in_pass_) {
    again_ = true;
    return;
  }
  if (scheduled_ || !environment_.executor) return;
  scheduled_ = true;
  // `this` may be gone by the time the closure runs, so the flag is checked first. Testing
  // scheduled_ as well skips the work if displayNow() has already run a pass in between.
  asio::post(environment_.executor, [alive = std::weak_ptr<bool>(alive_), this] {
    auto flag = alive.lock();
    if (flag && *flag && scheduled_) pass();
  });
}

// Runs synchronously and needs no executor. pass() clears scheduled_, so a pass already posted
// then finds nothing to do.
void Display::displayNow() { pass(); }

std::string Display::dump(bool full) const { return ui::dump(layout_, full); }

// Evaluating a graph also enrols it, once per round, and enrolled_ shares ownership so the graph
// lives at least until the list is cleared. pass() empties the list before drawing and afterwards
// asks the enrolled graphs for their changes, presentations and callbacks.
Node Display::evaluate(ViewGraph& graph) {
  auto shared = graph.shared_from_this();
  if (std::find(enrolled_.begin(), enrolled_.end(), shared) == enrolled_.end()) enrolled_.push_back(shared);
  graph.setRequestDisplay([alive = std::weak_ptr<bool>(alive_), this] {
    auto flag = alive.lock();
    if (flag && *flag) setNeedsDisplay();
  });
  return graph.evaluate(environment_);
}

// One round has two halves: evaluation with its change handlers, then layout with its focus update
// and callbacks. State changed in the first half starts a new round before any layout is made;
// state changed in the second half starts one after it.
void Display::pass() {
  scheduled_ = false;
  in_pass_ = true;
  // Covers both explicit requests, recorded in again_, and graphs whose own state changed without
  // one.
  auto graphsDirty = [&] {
    bool dirty = again_;
    for (const auto& graph : enrolled_) dirty = dirty || graph->dirty();
    return dirty;
  };
  // Names a view for the log. If several graphs report one, the last enrolled wins.
  auto stop = [&] {
    std::string view = "an unknown view";
    for (const auto& graph : enrolled_) {
      if (!graph->lastCallbackView().empty()) view = graph->lastCallbackView();
    }
    log().error("Stopped after %d evaluations in one turn: the onChange handlers of %{public}@ keep changing state",
                kMaxRounds, view);
  };
  Node root;
  for (int round = 1;; ++round) {
    // Evaluate, and let onChange handlers run (and their changes be evaluated) before the layout.
    again_ = false;
    enrolled_.clear();
    window_->layoutIfNeeded();
    root = window_->draw();
    // The changes of the enrolled graphs are moved out before the first one runs, so no handler
    // runs while enrolled_ is being walked.
    std::vector<std::function<void()>> changes;
    for (const auto& graph : enrolled_) {
      auto more = graph->takeChanges();
      changes.insert(changes.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    for (auto& change : changes) change();
    const bool evaluateAgain = graphsDirty();
    // Laying out a state that is already stale would be wasted work, so the round starts over. In
    // round 64 the layout goes ahead regardless, which leaves the window with a usable result.
    if (evaluateAgain && round < kMaxRounds) continue;
    if (evaluateAgain) stop();

    LayoutInputs inputs;
    inputs.focused = focus_;
    // These are pointers into the graphs; enrolled_ keeps the graphs alive while the layout uses
    // them.
    for (const auto& graph : enrolled_) inputs.presentations.push_back(&graph->presentations());
    // The old layout is moved away here, so layout_ must not be read until the next statement has
    // assigned the new one.
    layout_state_.recycle(std::move(layout_));
    layout_ = layoutWindow(root, windowCells(), layout_state_, inputs);
    layout_state_.sweep();
    std::vector<std::function<void()>> callbacks;
    for (const auto& graph : enrolled_) {
      auto more = graph->finish(layout_, layout_state_);
      callbacks.insert(callbacks.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    // Comes before the callbacks, so they already see the new layout with its focus settled.
    reconcileFocus();
    for (auto& callback : callbacks) callback();
    // evaluateAgain is still true here only when the limit was hit above and logged, so the loop
    // ends even though state is dirty.
    if (!graphsDirty() || evaluateAgain) break;
    if (round >= kMaxRounds) {
      stop();
      break;
    }
  }
  // Cleared before on_display_ runs: a request made by that handler then posts a new pass instead
  // of merely setting again_ after the loop has ended.
  in_pass_ = false;
  ++passes_;
  if (on_display_) on_display_();
}

// Id 0 means no focus. Every node element with the id is flagged as focused, while focused_ keeps
// the index of the first. If the id isn't in the layout, focused_ stays empty although focus_
// still holds it; reconcileFocus() depends on that to notice a vanished element.
void Display::setFocus(std::uint64_t id, std::size_t caret) {
  focus_ = id;
  caret_ = caret;
  focused_.reset();
  for (std::size_t i = 0; i < layout_.elements.size(); ++i) {
    auto& e = layout_.elements[i];
    e.focused = e.type == ElementType::node && id != 0 && e.id == id;
    if (e.focused && !focused_) focused_ = static_cast<int>(i);
  }
}

// After a layout: the focus keeps its element if the new layout still has it.
void Display::reconcileFocus() {
  // Looks the old id up again, because the index in focused_ belonged to the previous layout.
  setFocus(focus_, caret_);
  const auto current = focused_;
  std::uint64_t id = focus_;
  if (!current) {
    // The focused element did not survive the new layout.
    id = 0;
  } else if (const auto* m = modifiersOf(layout_.elements[*current]); m && m->focus && !m->focus->isFocused()) {
    id = 0;  // the program took the focus away
  }
  // A focus state that names a control gives it the focus.
  const int top = layout_.topModalLayer();
  for (const auto& e : layout_.elements) {
    // Elements beneath a modal layer cannot claim the focus. Among the rest, the first claim in
    // layout order wins.
    if (e.layer < top) continue;
    const auto* m = modifiersOf(e);
    if (m && m->focus && m->focus->isFocused()) {
      // The caret moves to the end of the text only when the focus changes hands. A control that
      // already had the focus keeps its caret, or each pass during typing would throw it to the
      // end.
      if (e.id != id) {
        id = e.id;
        caret_ = e.kind == Kind::textField ? graphemeCount(e.text) : 0;
        if (e.kind == Kind::textField) setCaretOf(std::get<TextFieldData>(*e.node->payload), caret_);
      }
      break;
    }
  }
  setFocus(id, caret_);
}

// --- targets ---------------------------------------------------------------------------------

int Display::controlFor(int index, Purpose purpose) const {
  // Climbs from the element towards the root and returns the nearest one that suits the purpose,
  // starting with itself: a text inside a button resolves to the button for a press. Returns -1 if
  // there is none.
  for (int i = index; i >= 0; i = layout_.elements[i].parent) {
    const Element& e = layout_.elements[i];
    // A row can be pressed, but for other purposes the climb goes on, so text in a row still leads
    // to its table.
    if (e.type == ElementType::row) {
      if (purpose == Purpose::press) return i;
      continue;
    }
    if (e.type != ElementType::node) return -1;
    const Kind k = e.kind;
    switch (purpose) {
      case Purpose::press:
        if (k == Kind::button || k == Kind::toggle || k == Kind::menu || k == Kind::textField) return i;
        // Tap handlers make an element of any kind pressable.
        if (const auto* m = modifiersOf(e); m && !m->taps.empty()) return i;
        break;
      case Purpose::edit:
        if (k == Kind::textField) return i;
        break;
      case Purpose::focus:
        if (isControl(k)) return i;
        break;
      case Purpose::toggle:
        if (k == Kind::toggle) return i;
        break;
      case Purpose::value:
        if (k == Kind::slider || k == Kind::picker || k == Kind::tabView || k == Kind::datePicker) return i;
        break;
      case Purpose::menu:
        if (k == Kind::menu || k == Kind::picker) return i;
        break;
      case Purpose::table:
        if (k == Kind::table) return i;
        break;
      case Purpose::scroll:
        if (k == Kind::scrollView || k == Kind::table) return i;
        break;
    }
  }
  return -1;
}

// Finds the one enabled element that a target string means for the given purpose. A leading '#'
// selects by identifier; otherwise the string must equal the visible text, title or accessibility
// label. Failures are told apart in order: no match, wrong kind of element, covered by a modal
// layer, ambiguous, disabled.
std::expected<int, std::string> Display::resolve(std::string_view target, Purpose purpose) const {
  if (target.empty()) return std::unexpected(std::string("no target given"));
  const bool byIdentifier = target.front() == '#';
  const std::string_view name = byIdentifier ? target.substr(1) : target;
  // A set, because several matches may lead to the same control: a button and the text within it
  // may both match "Save" but must count once.
  std::set<int> controls;
  bool matched = false;
  for (std::size_t i = 0; i < layout_.elements.size(); ++i) {
    const Element& e = layout_.elements[i];
    const Modifiers* m = modifiersOf(e);
    bool match = false;
    if (byIdentifier) {
      match = m && m->identifier == name;
    } else if (e.type == ElementType::node && !e.redacted) {
      // Redacted elements cannot be found by their text, though they still can by identifier.
      switch (e.kind) {
        case Kind::text:
        case Kind::label:
        case Kind::button:
        case Kind::toggle:
        case Kind::menu:
          match = e.text == name;
          break;
        case Kind::textField:
          match = std::get<TextFieldData>(*e.node->payload).title == name;
          break;
        case Kind::picker:
          match = std::get<PickerData>(*e.node->payload).title == name;
          break;
        case Kind::datePicker:
          match = std::get<DatePickerData>(*e.node->payload).title == name;
          break;
        default:
          break;
      }
      if (!match && m && m->accessibilityLabel) match = *m->accessibilityLabel == name;
    }
    if (!match) continue;
    matched = true;
    int control = controlFor(static_cast<int>(i), purpose);
    // Lets the name of a container stand for the single text field inside it, for example an
    // identifier placed on a group around the field.
    if (control < 0 && (purpose == Purpose::edit || purpose == Purpose::focus)) control = onlyFieldIn(layout_, i);
    if (control >= 0) controls.insert(control);
  }
  if (!matched) return std::unexpected("no element matches " + describe(target));
  if (controls.empty()) {
    // Indexed by the numeric value of Purpose, so the entries must stay in that enum's order.
    static constexpr const char* kWhat[] = {"something to press", "a text field", "a control",  "a toggle",
                                            "a slider, picker, tab view or date picker", "a menu or picker",
                                            "a table", "a scroll view or table"};
    return std::unexpected(describe(target) + " is not " + kWhat[static_cast<int>(purpose)]);
  }
  // Covered controls are dropped before counting, so an "OK" on a sheet is not ambiguous with
  // another "OK" beneath it.
  const int top = layout_.topModalLayer();
  std::vector<int> reachableControls;
  for (int c : controls) {
    if (layout_.elements[c].layer >= top) reachableControls.push_back(c);
  }
  if (reachableControls.empty()) {
    const auto& layer = layout_.layers[top];
    return std::unexpected(describe(target) + " is under " +
                           (layer.type == Presentation::Type::alert ? "an alert" : "a sheet"));
  }
  if (reachableControls.size() > 1) {
    return std::unexpected(std::to_string(reachableControls.size()) + " elements match " + describe(target));
  }
  const int index = reachableControls.front();
  if (layout_.elements[index].disabled) return std::unexpected(describe(target) + " is disabled");
  return index;
}

// Looks an element up without a purpose in mind: plain text qualifies too, and a disabled element
// is returned rather than refused. Elements below the top modal layer are ignored from the start,
// so here a covered target is reported as not matching.
std::expected<int, std::string> Display::find(std::string_view target) const {
  if (target.empty()) return std::unexpected(std::string("no target given"));
  const bool byIdentifier = target.front() == '#';
  const std::string_view name = byIdentifier ? target.substr(1) : target;
  std::vector<int> found;
  const int top = layout_.topModalLayer();
  for (std::size_t i = 0; i < layout_.elements.size(); ++i) {
    const Element& e = layout_.elements[i];
    if (e.layer < top) continue;
    const Modifiers* m = modifiersOf(e);
    bool match = byIdentifier ? (m && m->identifier == name) : (e.type == ElementType::node && !e.redacted && e.text == name);
    if (!byIdentifier && !match && e.type == ElementType::node) {
      if (e.kind == Kind::textField) match = std::get<TextFieldData>(*e.node->payload).title == name;
      if (!match && m && m->accessibilityLabel) match = *m->accessibilityLabel == name;
    }
    if (!match) continue;
    // A text inside a control counts as the control.
    int control = controlFor(static_cast<int>(i), Purpose::press);
    // An identifier means exactly the element that carries it, so it is not replaced by the
    // surrounding control. With a plain name, a button and its inner text end up at one index,
    // which the next line adds once.
    int chosen = control >= 0 && !byIdentifier ? control : static_cast<int>(i);
    if (std::find(found.begin(), found.end(), chosen) == found.end()) found.push_back(chosen);
  }
  if (found.empty()) return std::unexpected("no element matches " + describe(target));
  if (found.size() > 1) return std::unexpected(std::to_string(found.size()) + " elements match " + describe(target));
  return found.front();
}

// Guard shared by the actions that take an index. They repeat the check after resolve() because an
// index can also reach them directly.
Display::Result Display::reachable(int index) const {
  if (index < 0 || index >= static_cast<int>(layout_.elements.size())) return std::unexpected(std::string("no such element"));
  const Element& e = layout_.elements[index];
  if (e.layer < layout_.topModalLayer()) return std::unexpected(std::string("the element is under a modal layer"));
  if (e.disabled) return std::unexpected(std::string("the element is disabled"));
  return {};
}

void Display::dismissPopoversAbove(int layer) {
  std::vector<std::function<void()>> dismissals;
  // Runs from the topmost layer down and stops above `layer`: with 4 layers and layer 1 it visits
  // 3, then 2. The callbacks are copied first and called afterwards, so they don't run during the
  // walk over the layers.
  for (std::size_t i = layout_.layers.size(); i-- > static_cast<std::size_t>(layer) + 1;) {
    const auto& l = layout_.layers[i];
    if (l.type == Presentation::Type::popover && l.dismiss) dismissals.push_back(l.dismiss);
  }
  for (auto& d : dismissals) d();
}

// Null unless the element is a table. The data is borrowed from the current layout's node, so
// don't hold on to it across a pass. The index must be in range.
const TableData* Display::tableAt(int element) const {
  const Element& e = layout_.elements[element];
  if (e.type != ElementType::node || e.kind != Kind::table) return nullptr;
  return &std::get<TableData>(*e.node->payload);
}

// --- actions by target -------------------------------------------------------------------------

Display::Result Display::press(std::string_view target) {
  auto index = resolve(target, Purpose::press);
  if (!index) return std::unexpected(index.error());
  return click(*index);
}

Display::Result Display::toggle(std::string_view target) {
  auto index = resolve(target, Purpose::toggle);
  if (!index) return std::unexpected(index.error());
  return toggleElement(*index);
}

Display::Result Display::setValue(std::string_view target, std::string_view value) {
  auto index = resolve(target, Purpose::value);
  if (!index) return std::unexpected(index.error());
  return setValueOf(*index, value);
}

Display::Result Display::select(std::string_view table, std::string_view rowId) {
  auto index = resolve(table, Purpose::table);
  if (!index) return std::unexpected(index.error());
  return selectRow(*index, rowId);
}

Display::Result Display::sortBy(std::string_view table, std::string_view columnTitle) {
  auto index = resolve(table, Purpose::table);
  if (!index) return std::unexpected(index.error());
  // Not null here, since resolving for Purpose::table yields only tables.
  const TableData* data = tableAt(*index);
  for (std::size_t c = 0; c < data->columns.size(); ++c) {
    if (data->columns[c].title == columnTitle) return sortByColumn(*index, c);
  }
  return std::unexpected("no column " + std::string(columnTitle) + " in " + describe(table));
}

Display::Result Display::chooseMenuItem(std::string_view menu, std::string_view item) {
  auto index = resolve(menu, Purpose::menu);
  if (!index) return std::unexpected(index.error());
  return chooseMenuItemOf(*index, item);
}

Display::Result Display::focus(std::string_view target) {
  auto index = resolve(target, Purpose::focus);
  if (!index) return std::unexpected(index.error());
  return focusElement(*index);
}

Display::Result Display::focusTextField(std::string_view field) {
  auto index = resolve(field, Purpose::edit);
  if (!index) return std::unexpected(index.error());
  // A field that already has the focus is left alone; focusElement() would move its caret to the
  // end.
  if (focusedElement() == *index) return {};
  return focusElement(*index);
}

Display::Result Display::clear(std::string_view field) {
  auto index = resolve(field, Purpose::edit);
  if (!index) return std::unexpected(index.error());
  const auto& data = std::get<TextFieldData>(*layout_.elements[*index].node->payload);
  // Taking the focus puts the caret at the end of the old text, so the caret has to be reset to 0
  // after this, not before.
  if (auto r = focusElement(*index); !r) return r;
  if (data.text) data.text->set(std::string());
  setCaretOf(data, 0);
  setNeedsDisplay();
  return {};
}

Display::Result Display::scroll(std::string_view target, int lines) {
  auto index = resolve(target, Purpose::scroll);
  if (!index) return std::unexpected(index.error());
  return scrollElement(*index, lines);
}

// Acts on the topmost layer. An alert is closed through the action of its first cancel button; an
// alert without one, and other kinds of layer, use the layer's own dismiss callback. A single
// layer means nothing is presented.
Display::Result Display::dismiss() {
  if (layout_.layers.size() <= 1) return std::unexpected(std::string("nothing is presented"));
  const Layer& layer = layout_.layers.back();
  if (layer.type == Presentation::Type::alert) {
    for (int i = layer.first; i < layer.end; ++i) {
      const Element& e = layout_.elements[i];
      if (e.type == ElementType::node && e.kind == Kind::button &&
          std::get<ButtonData>(*e.node->payload).role == ButtonRole::cancel) {
        // Copied out so that the call does not depend on the payload staying in place while the
        // action changes state.
        auto action = std::get<ButtonData>(*e.node->payload).action;
        if (action) action();
        setNeedsDisplay();
        return {};
      }
    }
  }
  auto dismissLayer = layer.dismiss;
  if (dismissLayer) dismissLayer();
  setNeedsDisplay();
  return {};
}

// --- actions on elements -------------------------------------------------------------------------

Display::Result Display::click(int index) {
  // Climbs from the clicked element until something handles the click, gathering tap handlers on
  // the way. A toggle or text field takes over completely and the gathered taps are dropped.
  // Popovers above the clicked layer are dismissed first, whatever the click then does.
  if (auto r = reachable(index); !r) return r;
  dismissPopoversAbove(layout_.elements[index].layer);
  std::vector<std::function<void()>> taps;
  for (int i = index; i >= 0; i = layout_.elements[i].parent) {
    const Element& e = layout_.elements[i];
    if (e.type == ElementType::row) {
      const int owner = e.parent;
      if (owner >= 0 && layout_.elements[owner].kind == Kind::table) {
        // A failed selection ends the click here, before the gathered taps run. After a successful
        // one they still run, so a tap handler inside a row works together with selecting it.
        if (auto r = selectRow(owner, e.rowId); !r) return r;
      }
      break;
    }
    if (e.type != ElementType::node) break;
    if (e.kind == Kind::button) {
      auto action = std::get<ButtonData>(*e.node->payload).action;
      if (action) action();
      // A button swallows the click: taps gathered from elements inside it must not fire as well.
      taps.clear();
      break;
    }
    if (e.kind == Kind::toggle) return toggleElement(i);
    if (e.kind == Kind::textField) return focusElement(i);
    if (e.kind == Kind::menu) break;
    // Gathered from the innermost element outwards, and run in that order after the climb.
    if (const auto* m = modifiersOf(e)) taps.insert(taps.end(), m->taps.begin(), m->taps.end());
  }
  for (auto& tap : taps) {
    if (tap) tap();
  }
  setNeedsDisplay();
  return {};
}

Display::Result Display::toggleElement(int index) {
  if (auto r = reachable(index); !r) return r;
  const Element& e = layout_.elements[index];
  if (e.kind != Kind::toggle) return std::unexpected(std::string("not a toggle"));
  const auto& toggle = std::get<ToggleData>(*e.node->payload);
  // Flips the value the binding holds now, not the one last drawn, so two toggles before a new
  // pass cancel out.
  if (toggle.isOn) toggle.isOn->set(!toggle.isOn->get());
  setNeedsDisplay();
  return {};
}

// Interprets the string according to the element's kind. An unusable value returns an error before
// anything is set and without requesting a pass.
Display::Result Display::setValueOf(int index, std::string_view value) {
  if (auto r = reachable(index); !r) return r;
  const Element& e = layout_.elements[index];
  switch (e.kind) {
    case Kind::slider: {
      const auto& slider = std::get<SliderData>(*e.node->payload);
      std::string text(value);
      char* end = nullptr;
      double number = std::strtod(text.c_str(), &end);
      // The number must use up the whole string, so "1.5x" fails; "inf" and "nan" parse but are
      // refused as not finite.
      if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(number)) {
        return std::unexpected("not a number: " + text);
      }
      // Out-of-range numbers are pulled to the nearest bound rather than rejected: on a slider
      // from 0 to 10, "12" sets 10.
      number = std::clamp(number, slider.lower, slider.upper);
      if (slider.value) slider.value->set(number);
      break;
    }
    case Kind::picker: {
      const auto& picker = std::get<PickerData>(*e.node->payload);
      bool found = false;
      // Child i of the node carries the label of item i, so the two lists are walked together and
      // the shorter one sets the limit.
      for (std::size_t i = 0; i < picker.items.size() && i < e.node->children.size(); ++i) {
        if (nodeText(e.node->children[i]) == value) {
          if (picker.items[i].choose) picker.items[i].choose();
          found = true;
          break;
        }
      }
      if (!found) return std::unexpected("no item " + std::string(value));
      break;
    }
    case Kind::tabView: {
      const auto& tabs = std::get<TabViewData>(*e.node->payload);
      bool found = false;
      for (const auto& tab : tabs.tabs) {
        if (tab.title == value) {
          if (tab.choose) tab.choose();
          found = true;
          break;
        }
      }
      if (!found) return std::unexpected("no tab " + std::string(value));
      break;
    }
    case Kind::datePicker: {
      const auto& picker = std::get<DatePickerData>(*e.node->payload);
      if (!picker.date) break;
      // The present value supplies the time of day, which the typed date doesn't contain.
      auto date = parseDate(value, picker.date->get());
      if (!date) return std::unexpected("not a date (YYYY-MM-DD): " + std::string(value));
      picker.date->set(*date);
      break;
    }
    default:
      return std::unexpected(std::string("not a slider, picker, tab view or date picker"));
  }
  setNeedsDisplay();
  return {};
}

Display::Result Display::selectRow(int table, std::string_view rowId) {
  if (auto r = reachable(table); !r) return r;
  const TableData* data = tableAt(table);
  if (!data) return std::unexpected(std::string("not a table"));
  bool found = false;
  // A linear search through the table's row ids; a table without a rowId function has no
  // selectable rows.
  for (std::size_t i = 0; i < data->rowCount && data->rowId; ++i) {
    if (data->rowId(i) == rowId) {
      found = true;
      break;
    }
  }
  if (!found) return std::unexpected("no row " + std::string(rowId));
  if (data->select) data->select(std::string(rowId));
  // Leaves a mark in the scroll state, which is stored by element id and passed to the next
  // layout.
  layout_state_.scroll[layout_.elements[table].id].revealSelection = true;
  setNeedsDisplay();
  return {};
}

Display::Result Display::sortByColumn(int table, std::size_t column) {
  if (auto r = reachable(table); !r) return r;
  const TableData* data = tableAt(table);
  if (!data || column >= data->columns.size()) return std::unexpected(std::string("no such column"));
  // Sorting takes both a sort key on the column and a sort callback on the table.
  if (!data->columns[column].sortKey || !data->sortBy) {
    return std::unexpected("column " + data->columns[column].title + " does not sort");
  }
  data->sortBy(column);
  setNeedsDisplay();
  return {};
}

Display::Result Display::chooseMenuItemOf(int index, std::string_view item) {
  if (auto r = reachable(index); !r) return r;
  const Element& e = layout_.elements[index];
  // A picker's choices are its values, so they go through setValueOf().
  if (e.kind == Kind::picker) return setValueOf(index, item);
  if (e.kind != Kind::menu) return std::unexpected(std::string("not a menu"));
  const auto& children = e.node->children;
  // The search starts at child 1, so child 0 is never taken for an item. Only direct children that
  // are buttons are considered.
  for (std::size_t i = 1; i < children.size(); ++i) {
    const Node& child = children[i];
    if (child.kind() == Kind::button && nodeText(child) == item) {
      // The reachable() check above covered the menu, not its items, so the item's own flag is
      // tested here.
      if (child.modifiers().disabled) return std::unexpected("menu item " + std::string(item) + " is disabled");
      auto action = child.payload<ButtonData>()->action;
      if (action) action();
      setNeedsDisplay();
      return {};
    }
  }
  return std::unexpected("no menu item " + std::string(item));
}

Display::Result Display::focusElement(int index) {
  if (auto r = reachable(index); !r) return r;
  const Element& e = layout_.elements[index];
  if (e.type != ElementType::node || !isControl(e.kind)) return std::unexpected(std::string("not a control"));
  // The old control is told before the new one. If both use the same focus state, the reverse
  // order could wipe out the value just set. Focusing the same element again skips this step.
  if (auto current = focusedElement(); current && layout_.elements[*current].id != e.id) {
    if (const auto* m = modifiersOf(layout_.elements[*current]); m && m->focus && m->focus->unfocus) m->focus->unfocus();
  }
  if (const auto* m = modifiersOf(e); m && m->focus && m->focus->focus) m->focus->focus();
  setFocus(e.id, e.kind == Kind::textField ? graphemeCount(e.text) : 0);
  // setFocus() has just put the end position in caret_; this passes it on to a field that keeps
  // its own caret.
  if (e.kind == Kind::textField) setCaretOf(std::get<TextFieldData>(*e.node->payload), caret_);
  setNeedsDisplay();
  return {};
}

Display::Result Display::scrollElement(int index, int lines) {
  if (auto r = reachable(index); !r) return r;
  const Element& e = layout_.elements[index];
  auto& state = layout_state_.scroll[e.id];
  if (e.kind == Kind::scrollView) {
    // Scrolling up stops at 0. No lower end is applied at this point.
    state.offset = std::max(0, state.offset + lines);
  } else if (e.kind == Kind::table) {
    auto height = [&](std::size_t item) {
      // An item with no recorded height, or a height of zero, counts as one line.
      return item < state.itemHeights.size() && state.itemHeights[item] > 0 ? state.itemHeights[item] : 1;
    };
    while (lines > 0 && state.firstItem + 1 < state.itemHeights.size()) {
      lines -= height(state.firstItem);
      ++state.firstItem;
    }
    while (lines < 0 && state.firstItem > 0) {
      --state.firstItem;
      lines += height(state.firstItem);
    }
  } else {
    return std::unexpected(std::string("not a scroll view or table"));
  }
  setNeedsDisplay();
  return {};
}

// --- editing ---------------------------------------------------------------------------------

namespace {
// Null when nothing is focused or the focus is on another kind of control; the editing methods
// turn that into their error.
const TextFieldData* fieldOf(const Layout& layout, std::optional<int> index) {
  if (!index) return nullptr;
  const Element& e = layout.elements[*index];
  if (e.kind != Kind::textField) return nullptr;
  return &std::get<TextFieldData>(*e.node->payload);
}
}  // namespace

Display::Result Display::insertText(std::string_view text) {
  auto index = focusedElement();
  const TextFieldData* field = fieldOf(layout_, index);
  if (!field) return std::unexpected(std::string("no text field has the focus"));
  if (auto r = reachable(*index); !r) return r;
  if (!field->text) return {};
  std::string value = field->text->get();
  // The program may have shortened the text since the caret was stored, so the caret is limited to
  // the present length. It counts graphemes, whereas insert() needs a byte offset.
  const std::size_t caret = std::min(caretOf(*field), graphemeCount(value));
  const std::size_t at = graphemeOffset(value, caret);
  value.insert(at, text);
  field->text->set(value);
  // Counted in the new text: a combining mark joins the grapheme before the caret.
  setCaretOf(*field, graphemeCount(std::string_view(value).substr(0, at + text.size())));
  setNeedsDisplay();
  return {};
}

Display::Result Display::deleteBackward() {
  auto index = focusedElement();
  const TextFieldData* field = fieldOf(layout_, index);
  if (!field) return std::unexpected(std::string("no text field has the focus"));
  if (auto r = reachable(*index); !r) return r;
  if (!field->text) return {};
  std::string value = field->text->get();
  const std::size_t caret = std::min(caretOf(*field), graphemeCount(value));
  // At the start of the text there is nothing to delete, which counts as success.
  if (caret == 0) return {};
  // Removes a whole grapheme, not a byte: with "n" followed by "e" and a two-byte combining
  // accent, caret 2 gives the range 1 to 4, and "n" remains.
  std::size_t from = graphemeOffset(value, caret - 1), to = graphemeOffset(value, caret);
  value.erase(from, to - from);
  field->text->set(value);
  setCaretOf(*field, caret - 1);
  setNeedsDisplay();
  return {};
}

Display::Result Display::deleteForward() {
  auto index = focusedElement();
  const TextFieldData* field = fieldOf(layout_, index);
  if (!field) return std::unexpected(std::string("no text field has the focus"));
  if (auto r = reachable(*index); !r) return r;
  if (!field->text) return {};
  std::string value = field->text->get();
  const std::size_t caret = std::min(caretOf(*field), graphemeCount(value));
  if (caret >= graphemeCount(value)) return {};
  // The caret stays where it is and the following text moves up to it: "abc" with caret 1 becomes
  // "ac". For the last grapheme, caret + 1 maps to the end of the text.
  std::size_t from = graphemeOffset(value, caret), to = graphemeOffset(value, caret + 1);
  value.erase(from, to - from);
  field->text->set(value);
  setCaretOf(*field, caret);
  setNeedsDisplay();
  return {};
}

Display::Result Display::moveCaret(int by) {
  auto index = focusedElement();
  const TextFieldData* field = fieldOf(layout_, index);
  if (!field) return std::unexpected(std::string("no text field has the focus"));
  std::size_t length = field->text ? graphemeCount(field->text->get()) : 0;
  // Computed in signed arithmetic, so that moving left past the start gives a negative number
  // instead of wrapping around. With caret 2 in a text of 5, a move by -4 gives -2, which is
  // clamped to 0.
  long long next = static_cast<long long>(std::min(caretOf(*field), length)) + by;
  setCaretOf(*field, static_cast<std::size_t>(std::clamp<long long>(next, 0, static_cast<long long>(length))));
  setNeedsDisplay();
  return {};
}

Display::Result Display::moveCaretToStart() {
  const TextFieldData* field = fieldOf(layout_, focusedElement());
  if (!field) return std::unexpected(std::string("no text field has the focus"));
  setCaretOf(*field, 0);
  setNeedsDisplay();
  return {};
}

Display::Result Display::moveCaretToEnd() {
  const TextFieldData* field = fieldOf(layout_, focusedElement());
  if (!field) return std::unexpected(std::string("no text field has the focus"));
  // The end is counted in graphemes of the bound text; a field without a binding counts as empty.
  setCaretOf(*field, field->text ? graphemeCount(field->text->get()) : 0);
  setNeedsDisplay();
  return {};
}

// Asks the focused text field first, as it may keep its own caret; without one, falls back to the
// stored caret_.
std::size_t Display::caret() const {
  const TextFieldData* field = fieldOf(layout_, focusedElement());
  return field ? caretOf(*field) : caret_;
}

// A field with its own caret binding takes precedence over caret_. The value is not limited to the
// text's length, so the editing methods clamp it themselves.
std::size_t Display::caretOf(const TextFieldData& field) const { return field.caret ? field.caret->get() : caret_; }

// Writes to the same place caretOf() reads from. With a bound caret, caret_ is left unchanged and
// may differ from it.
void Display::setCaretOf(const TextFieldData& field, std::size_t caret) {
  if (field.caret) {
    field.caret->set(caret);
  } else {
    caret_ = caret;
  }
}

}  // namespace ui
