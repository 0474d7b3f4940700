/*
 * Turns keys and mouse clicks into calls on the display. `parseKey` reads a key's name, `press`
 * sends the key to the open help, the open popup or the focused control's handler, and `click`
 * finds the element under a cell and acts on it or one of its ancestors. Between keys it remembers
 * the popup, the table header column and the date part by element id and looks the element up
 * again in the current layout. A refusal that should only be shown goes to `message_`, which the
 * next key clears; other failures are returned.
 */
#include "platform/ui/terminal/keys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/ui/nodes/text_metrics.h"

namespace ui::terminal {
namespace {

struct Named {
  std::string_view name;
  KeyCode code;
};

// Matched exactly, case included, and before any other form of name. Several names may share a
// code: "Enter" and "Return" are the same key, as are "Ctrl-Q" and "Ctrl-C".
constexpr Named kNames[] = {
    {"Tab", KeyCode::tab},           {"Shift-Tab", KeyCode::backTab},   {"Enter", KeyCode::enter},
    {"Return", KeyCode::enter},      {"Up", KeyCode::up},               {"Down", KeyCode::down},
    {"Left", KeyCode::left},         {"Right", KeyCode::right},         {"PageUp", KeyCode::pageUp},
    {"PageDown", KeyCode::pageDown}, {"Home", KeyCode::home},           {"End", KeyCode::end},
    {"Backspace", KeyCode::backspace}, {"Delete", KeyCode::deleteForward}, {"Escape", KeyCode::escape},
    {"Esc", KeyCode::escape},        {"F1", KeyCode::help},             {"Ctrl-Q", KeyCode::quit},
    {"Ctrl-C", KeyCode::quit},
};

// An element scrolled out of its clip, or squeezed to nothing, has no cell left in the
// intersection and so cannot take the focus by Tab.
bool isVisible(const Element& e) {
  const Rect shown = e.frame.intersection(e.clip);
  return shown.width > 0 && shown.height > 0;
}

// Whether a text field takes line breaks: a multi-line editor (a platform text view), or a field
// whose line limit is set to none or more than one.
bool isMultiline(const Element& e) {
  if (!e.node) return false;
  // `get_if` accepts a null pointer, so a node without a payload simply goes on to the line limit.
  if (const auto* field = std::get_if<TextFieldData>(e.node->payload.get()); field && field->multiline) return true;
  if (!e.node->modifiers) return false;
  const Modifiers& m = *e.node->modifiers;
  return m.lineLimitSet && (!m.lineLimit || *m.lineLimit > 1);
}

// Seventeen significant digits bring any finite double back unchanged when the text is read again,
// at the price of forms such as 0.10000000000000001 for 0.1. The longest takes 24 characters, so
// the buffer is large enough.
std::string formatNumber(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// `month` must be 1 to 12, since it indexes the table. Century years are leap only when divisible
// by 400: February has 29 days in 2000 and 28 in 1900.
int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::expected<Key, std::string> parseKey(std::string_view name) {
  for (const auto& n : kNames) {
    if (n.name == name) return Key::named(n.code);
  }
  if (name == "Space") return Key::character(" ");
  // Once the prefix matches, bad coordinates are an error and are not tried as another kind of
  // key. "Click:12,5" gives x = 12 and y = 5. Both numbers must use up their part of the text, so
  // "Click:12,5x" is refused, as are negative values.
  if (name.starts_with("Click:")) {
    std::string_view rest = name.substr(6);
    const auto comma = rest.find(',');
    int x = -1, y = -1;
    if (comma != std::string_view::npos) {
      auto rx = std::from_chars(rest.data(), rest.data() + comma, x);
      auto ry = std::from_chars(rest.data() + comma + 1, rest.data() + rest.size(), y);
      if (rx.ec == std::errc() && rx.ptr == rest.data() + comma && ry.ec == std::errc() &&
          ry.ptr == rest.data() + rest.size() && x >= 0 && y >= 0) {
        return Key::click(x, y);
      }
    }
    return std::unexpected("not a click (Click:X,Y): " + std::string(name));
  }
  if (!name.empty() && graphemeCount(name) == 1) {
    // Only the first byte is tested: it rules out control characters and DEL, while a byte from
    // 0x80 up starts a multi-byte character and passes.
    const auto c = static_cast<unsigned char>(name.front());
    if (c >= 0x20 && c != 0x7F) return Key::character(std::string(name));
  }
  return std::unexpected("unknown key " + std::string(name));
}

const std::vector<std::string>& keyHelpLines() {
  // Built at the first call and kept, so the reference stays valid. The text is written by hand: a
  // change to what a key does in the handlers below has to be made here too.
  static const std::vector<std::string> lines = {
      "Tab, Shift-Tab    next / previous control",
      "Enter, Space      press, flip, open a picker or menu",
      "Up, Down          table row, picker item, date part",
      "Left, Right       caret, slider, tab, header column",
      "PageUp, PageDown  scroll; a slider by 10 %",
      "Home, End         start / end of a field or slider",
      "Escape            close the popover, sheet or alert",
      "Mouse click       as Enter on what is under it",
      "F1                this help (any key closes it)",
      "Ctrl-Q, Ctrl-C    quit",
  };
  return lines;
}

// Gives the index in the current layout, which is good only as long as that layout is; ids are
// what may be kept from key to key. Elements that are not nodes are passed over even if their id
// matches.
std::optional<int> KeyMap::elementWithId(std::uint64_t id) const {
  const auto& elements = display_.layout().elements;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].type == ElementType::node && elements[i].id == id) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::optional<std::size_t> KeyMap::headerColumn() const {
  auto focused = display_.focusedElement();
  // The column is reported only while its table has the focus. It is not cleared here, so it shows
  // again if the focus returns without passing through `focus()` for another element.
  if (!focused || display_.layout().elements[*focused].id != header_table_) return std::nullopt;
  return header_column_;
}

// Lists what Tab visits, taken from the topmost layer only, so that Tab cannot reach a control
// under an open sheet or popover.
std::vector<int> KeyMap::focusOrder() const {
  const Layout& layout = display_.layout();
  std::vector<int> order;
  if (layout.layers.empty()) return order;
  const Layer& top = layout.layers.back();
  for (int i = top.first; i < top.end; ++i) {
    const Element& e = layout.elements[i];
    if (e.type != ElementType::node || !isControl(e.kind) || e.disabled || !isVisible(e)) continue;
    bool insideRow = false;
    // Controls inside a row, a table or a menu are left out, as they are worked through their
    // container. The walk starts at the parent, so the table or menu itself stays in the order.
    for (int p = e.parent; p >= 0; p = layout.elements[p].parent) {
      const Element& a = layout.elements[p];
      if (a.type == ElementType::row || (a.type == ElementType::node && (a.kind == Kind::table || a.kind == Kind::menu))) {
        insideRow = true;
        break;
      }
    }
    if (!insideRow) order.push_back(i);
  }
  // Reading order: a button at column 20 of row 3 comes before a field at column 0 of row 4. The
  // stable sort keeps the layout's order for frames with the same origin.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const Rect& ra = layout.elements[a].frame;
    const Rect& rb = layout.elements[b].frame;
    return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;
  });
  return order;
}

Display::Result KeyMap::focus(int element) {
  const Element& e = display_.layout().elements[element];
  // The remembered header column and date part belong to one element. Moving to another forgets
  // the column and puts the date part back to the day (2), even when the display already has the
  // focus there and the call ends early.
  if (e.id != header_table_) header_column_.reset();
  if (e.id != date_picker_) {
    date_picker_ = e.id;
    date_component_ = 2;
  }
  if (display_.focusedElement() == element) return {};
  return display_.focusElement(element);
}

Display::Result KeyMap::moveFocus(int by) {
  auto order = focusOrder();
  if (order.empty()) return {};
  auto current = display_.focusedElement();
  auto at = current ? std::find(order.begin(), order.end(), *current) : order.end();
  std::size_t next;
  // With no focus, or a focus outside the order, Tab starts at the first control and Shift-Tab at
  // the last.
  if (at == order.end()) {
    next = by > 0 ? 0 : order.size() - 1;
  } else {
    const auto n = static_cast<long>(order.size());
    // Adding `n` keeps the remainder from going negative: with three controls, Shift-Tab from the
    // first gives (0 - 1 + 3) % 3 = 2, the last.
    next = static_cast<std::size_t>(((at - order.begin()) + by + n) % n);
  }
  return focus(order[next]);
}

// Closes the popovers on top of the stack, from the topmost down to the first layer of another
// type; layer 0 is never closed. The callbacks are copied before the first one runs, because
// running one may change the layers being walked.
void KeyMap::dismissPopovers() {
  const Layout& layout = display_.layout();
  std::vector<std::function<void()>> dismissals;
  for (std::size_t i = layout.layers.size(); i-- > 1;) {
    const Layer& l = layout.layers[i];
    if (l.type != Presentation::Type::popover) break;
    if (l.dismiss) dismissals.push_back(l.dismiss);
  }
  for (auto& d : dismissals) d();
  if (!dismissals.empty()) display_.setNeedsDisplay();
}

// The order of the checks decides who gets a key: the help first, so that even Ctrl-Q only closes
// it, then quit and F1, then an open popup, then clicks and focus moves, and last the focused
// control. Clearing the message first means it can only speak of the latest key.
Display::Result KeyMap::press(const Key& key) {
  message_.clear();
  if (help_shown_) {  // any key closes the help, and does nothing else
    help_shown_ = false;
    return {};
  }
  switch (key.code) {
    case KeyCode::quit:
      popup_.reset();
      if (on_quit_) on_quit_();
      return {};
    case KeyCode::help:
      popup_.reset();
      help_shown_ = true;
      return {};
    default:
      break;
  }
  if (popup_) {
    // If the popup's control is gone from the layout, the popup is dropped and the key is handled
    // as if none had been open.
    if (!elementWithId(popup_->control)) {
      popup_.reset();
    } else {
      return popupKey(key);
    }
  }
  const Layout& layout = display_.layout();
  if (key.code == KeyCode::click) return click(key.x, key.y);
  if (key.code == KeyCode::tab) return moveFocus(1);
  if (key.code == KeyCode::backTab) return moveFocus(-1);
  if (key.code == KeyCode::escape) {
    // The bottom layer is never dismissed, so Escape does nothing when it is the only one.
    if (layout.layers.size() > 1) return display_.dismiss();
    return {};
  }
  auto focused = display_.focusedElement();
  // A control below the topmost modal layer may still hold the focus, but must not receive keys.
  // Page keys then scroll the top layer instead, and the rest are ignored.
  if (!focused || layout.elements[*focused].layer < layout.topModalLayer()) {
    if (key.code == KeyCode::pageUp || key.code == KeyCode::pageDown) {
      return scrollPage(std::nullopt, key.code == KeyCode::pageDown ? 1 : -1);
    }
    return {};
  }
  const int index = *focused;
  const Element& e = layout.elements[index];
  const bool activate = key.code == KeyCode::enter || (key.code == KeyCode::character && key.text == " ");
  switch (e.kind) {
    case Kind::textField:
      return fieldKey(index, key);
    case Kind::button:
      if (activate) return display_.click(index);
      break;
    case Kind::toggle:
      if (activate) return display_.toggleElement(index);
      break;
    case Kind::picker:
    case Kind::menu:
      if (activate) return openPopup(index);
      break;
    case Kind::slider:
      return sliderKey(index, key);
    case Kind::tabView:
      if (key.code == KeyCode::left || key.code == KeyCode::right) return tabKey(index, key);
      break;
    case Kind::table:
      return tableKey(index, key);
    case Kind::datePicker:
      return dateKey(index, key);
    default:
      break;
  }
  // Reached only by controls that did not return above, such as a button: the page keys scroll
  // what surrounds it. Fields, sliders, tables and date pickers decide on these keys themselves.
  if (key.code == KeyCode::pageUp || key.code == KeyCode::pageDown) {
    return scrollPage(index, key.code == KeyCode::pageDown ? 1 : -1);
  }
  return {};
}

// --- controls ----------------------------------------------------------------------------------

Display::Result KeyMap::fieldKey(int index, const Key& key) {
  // A space arrives as an ordinary character and is typed, not taken as a press. Enter does
  // nothing in a single-line field, and Up and Down do nothing in any.
  switch (key.code) {
    case KeyCode::character:
      return display_.insertText(key.text);
    case KeyCode::enter:
      if (isMultiline(display_.layout().elements[index])) return display_.insertText("\n");
      return {};
    case KeyCode::backspace:
      return display_.deleteBackward();
    case KeyCode::deleteForward:
      return display_.deleteForward();
    case KeyCode::left:
      return display_.moveCaret(-1);
    case KeyCode::right:
      return display_.moveCaret(1);
    case KeyCode::home:
      return display_.moveCaretToStart();
    case KeyCode::end:
      return display_.moveCaretToEnd();
    case KeyCode::pageUp:
    case KeyCode::pageDown:
      return scrollPage(index, key.code == KeyCode::pageDown ? 1 : -1);
    default:
      return {};
  }
}

Display::Result KeyMap::sliderKey(int index, const Key& key) {
  const Element& e = display_.layout().elements[index];
  const auto& slider = std::get<SliderData>(*e.node->payload);
  // Written as a negation so that a NaN bound is refused along with an empty or reversed range.
  if (!slider.value || !(slider.upper > slider.lower)) return {};
  const double range = slider.upper - slider.lower;
  const double current = slider.value->get();
  double next = current;
  // Left and Right move by a hundredth of the range, the page keys by a tenth, with PageDown
  // lowering the value: on 0 to 50 that is 0.5 and 5.
  switch (key.code) {
    case KeyCode::left:
      next -= range / 100;
      break;
    case KeyCode::right:
      next += range / 100;
      break;
    case KeyCode::pageDown:
      next -= range / 10;
      break;
    case KeyCode::pageUp:
      next += range / 10;
      break;
    case KeyCode::home:
      next = slider.lower;
      break;
    case KeyCode::end:
      next = slider.upper;
      break;
    default:
      return {};
  }
  if (slider.step && *slider.step > 0) {
    // On the step's grid, and at least one step on.
    const double step = *slider.step;
    // The grid starts at `lower`, not at zero. With 0 to 100, step 5 and value 50, Right asks for
    // 51, which rounds back to 50; the next line then moves a full step to 55. Without it the key
    // would never get a coarse slider moving.
    double snapped = slider.lower + std::round((next - slider.lower) / step) * step;
    if (snapped == current && next != current) snapped += next > current ? step : -step;
    next = snapped;
  }
  // The forced step can pass the end: on 0 to 10 with step 4, Right from 8 gives 12, cut to 10. At
  // the end nothing changes and nothing is written.
  next = std::clamp(next, slider.lower, slider.upper);
  if (next == current) return {};
  return display_.setValueOf(index, formatNumber(next));
}

Display::Result KeyMap::tabKey(int index, const Key& key) {
  const Element& e = display_.layout().elements[index];
  const auto& tabs = std::get<TabViewData>(*e.node->payload).tabs;
  auto selected = std::find_if(tabs.begin(), tabs.end(), [](const TabData& t) { return t.selected; });
  if (selected == tabs.end()) return {};
  const auto at = selected - tabs.begin();
  const auto next = at + (key.code == KeyCode::right ? 1 : -1);
  // The tabs do not wrap around. `next` is signed, so Left on the first tab gives -1 and stops
  // here.
  if (next < 0 || next >= static_cast<long>(tabs.size())) return {};
  if (tabs[next].choose) tabs[next].choose();
  display_.setNeedsDisplay();
  return {};
}

Display::Result KeyMap::tableKey(int index, const Key& key) {
  const Element& e = display_.layout().elements[index];
  const auto& table = std::get<TableData>(*e.node->payload);
  // A column chosen in one table's header must not carry over to another, which may have fewer
  // columns.
  if (header_table_ != e.id) {
    header_table_ = e.id;
    header_column_.reset();
  }
  switch (key.code) {
    case KeyCode::up:
    case KeyCode::down: {
      if (table.rowCount == 0 || !table.rowId) return {};
      std::optional<std::size_t> current;
      if (table.selection) {
        // The selection is kept as a row id, so its position is searched for anew at each key. If
        // the id is no longer among the rows, it counts as no selection: Down takes the first row
        // and Up the last.
        for (std::size_t i = 0; i < table.rowCount; ++i) {
          if (table.rowId(i) == *table.selection) {
            current = i;
            break;
          }
        }
      }
      std::size_t next;
      if (!current) {
        next = key.code == KeyCode::down ? 0 : table.rowCount - 1;
      } else if (key.code == KeyCode::down) {
        if (*current + 1 >= table.rowCount) return {};
        next = *current + 1;
      } else {
        if (*current == 0) return {};
        next = *current - 1;
      }
      return display_.selectRow(index, table.rowId(next));
    }
    case KeyCode::left:
    case KeyCode::right: {
      if (table.columns.empty()) return {};
      const std::size_t last = table.columns.size() - 1;
      // The first Right enters the header at column 0 and the first Left at the last column; after
      // that the ends hold. In three columns, four times Right gives 0, 1, 2, 2.
      if (!header_column_) {
        header_column_ = key.code == KeyCode::right ? 0 : last;
      } else if (key.code == KeyCode::right) {
        header_column_ = std::min(last, *header_column_ + 1);
      } else {
        header_column_ = *header_column_ == 0 ? 0 : *header_column_ - 1;
      }
      return {};
    }
    case KeyCode::enter:
      // Enter acts only once a header column has been chosen. A refused sort becomes a message and
      // not a failed key.
      if (header_column_) {
        auto sorted = display_.sortByColumn(index, *header_column_);
        if (!sorted) message_ = table.columns[*header_column_].title + " does not sort";
      }
      return {};
    case KeyCode::pageUp:
    case KeyCode::pageDown:
      // The same page as in `scrollPage` for a table, two rows less than its height and at least
      // one: a frame of 12 rows moves by 10.
      return display_.scrollElement(index, (key.code == KeyCode::pageDown ? 1 : -1) * std::max(1, e.frame.height - 2));
    default:
      return {};
  }
}

Display::Result KeyMap::dateKey(int index, const Key& key) {
  const Element& e = display_.layout().elements[index];
  // The parts are numbered 0 for the year, 1 for the month and 2 for the day. A picker focused by
  // some way other than `focus()` starts at the day here.
  if (date_picker_ != e.id) {
    date_picker_ = e.id;
    date_component_ = 2;
  }
  if (key.code == KeyCode::left || key.code == KeyCode::right) {
    date_component_ = std::clamp(date_component_ + (key.code == KeyCode::right ? 1 : -1), 0, 2);
    return {};
  }
  if (key.code != KeyCode::up && key.code != KeyCode::down) return {};
  const auto& picker = std::get<DatePickerData>(*e.node->payload);
  if (!picker.date) return {};
  const std::time_t t = std::chrono::system_clock::to_time_t(picker.date->get());
  // The date is taken apart in local time, so the parts changed are those of the local calendar
  // day.
  std::tm tm{};
  ::localtime_r(&t, &tm);
  int year = tm.tm_year + 1900, month = tm.tm_mon + 1, day = tm.tm_mday;
  const int by = key.code == KeyCode::up ? 1 : -1;
  if (date_component_ == 0) {
    year += by;
  } else if (date_component_ == 1) {
    month += by;
    if (month > 12) month = 1, ++year;
    if (month < 1) month = 12, --year;
  } else {
    day += by;
    // The day carries into month and year: Up on 2024-12-31 gives 2025-01-01, and Down on
    // 2024-03-01 gives 2024-02-29. The month must change before its length is asked for.
    if (day > daysIn(year, month)) {
      day = 1;
      if (++month > 12) month = 1, ++year;
    } else if (day < 1) {
      if (--month < 1) month = 12, --year;
      day = daysIn(year, month);
    }
  }
  // After a change of month or year the day may not exist: Up on the month of 2024-01-31 gives
  // 2024-02-29, and Up on the year of 2024-02-29 gives 2025-02-28.
  day = std::min(day, daysIn(year, month));
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  auto result = display_.setValueOf(index, text);
  // A date the picker refuses is shown as a message; the key itself still succeeds.
  if (!result) message_ = result.error();
  return {};
}

Display::Result KeyMap::scrollPage(std::optional<int> from, int direction) {
  const Layout& layout = display_.layout();
  std::optional<int> target;
  // Goes from the element itself up to the nearest scroll view or table. When a start was given
  // and none encloses it, nothing scrolls; only a call without a start looks for the first one in
  // the top layer.
  for (int i = from.value_or(-1); i >= 0; i = layout.elements[i].parent) {
    const Element& a = layout.elements[i];
    if (a.type == ElementType::node && (a.kind == Kind::scrollView || a.kind == Kind::table)) {
      target = i;
      break;
    }
  }
  if (!target && !from) {
    const Layer& top = layout.layers.back();
    for (int i = top.first; i < top.end && !target; ++i) {
      const Element& a = layout.elements[i];
      if (a.type == ElementType::node && (a.kind == Kind::scrollView || a.kind == Kind::table)) target = i;
    }
  }
  if (!target) return {};
  const Element& s = layout.elements[*target];
  // Less than the full height, so that part of the old page stays in view: 20 rows move a scroll
  // view by 19 and a table by 18. The minimum of 1 keeps a tiny view scrolling.
  const int page = std::max(1, s.frame.height - (s.kind == Kind::table ? 2 : 1));
  return display_.scrollElement(*target, direction * page);
}

// --- pickers and menus -------------------------------------------------------------------------

Display::Result KeyMap::openPopup(int index) {
  // Copies titles and states into the popup, so later keys work on the list as it was when opened.
  // The control is kept by id, because its index may be another in the next layout.
  const Element& e = display_.layout().elements[index];
  Popup popup;
  popup.control = e.id;
  popup.menu = e.kind == Kind::menu;
  const auto& children = e.node->children;
  if (popup.menu) {
    // The menu's first child is not offered as an item, and children other than buttons are
    // skipped.
    for (std::size_t i = 1; i < children.size(); ++i) {
      if (children[i].kind() != Kind::button) continue;
      popup.items.push_back({nodeText(children[i]), !children[i].modifiers().disabled, false});
    }
  } else {
    const auto& picker = std::get<PickerData>(*e.node->payload);
    // Item data and child nodes are paired by position, so the shorter list sets the end. The
    // highlight starts on the selected item, or on the first if none is.
    for (std::size_t i = 0; i < picker.items.size() && i < children.size(); ++i) {
      popup.items.push_back({nodeText(children[i]), true, picker.items[i].selected});
      if (picker.items[i].selected) popup.highlighted = popup.items.size() - 1;
    }
  }
  if (popup.items.empty()) return {};
  if (popup.menu) {
    auto first = std::find_if(popup.items.begin(), popup.items.end(), [](const PopupItem& i) { return i.enabled; });
    // With every item disabled the highlight rests on the first, which `choose` then refuses.
    popup.highlighted = first == popup.items.end() ? 0 : static_cast<std::size_t>(first - popup.items.begin());
  }
  popup_ = std::move(popup);
  return {};
}

// Worked out from the current layout at each call, so the popup follows its control. `popupKey`
// uses it to tell which item a click meant, so what is drawn must use the same frame.
std::optional<Rect> KeyMap::popupFrame() const {
  if (!popup_) return std::nullopt;
  auto index = elementWithId(popup_->control);
  if (!index) return std::nullopt;
  const Layout& layout = display_.layout();
  const Element& e = layout.elements[*index];
  int width = 0;
  for (const auto& item : popup_->items) width = std::max(width, textColumns(item.title));
  width += 4;  // the borders, the mark and a space
  const int height = static_cast<int>(popup_->items.size()) + 2;
  int x = e.frame.x;
  // Lines the popup up with the picker's value, which comes after its title and a space; a title
  // of 5 columns shifts it by 6.
  if (e.kind == Kind::picker && !e.labelsHidden) {
    x += textColumns(std::get<PickerData>(*e.node->payload).title) + 1;
  }
  int y = e.frame.bottom();
  // Below the control if it fits, else above: in a window of 24 rows, a control on row 21 with 3
  // items needs rows 22 to 26, so the popup starts at row 16.
  if (y + height > layout.window.height) y = std::max(0, e.frame.y - height);
  x = std::max(0, std::min(x, layout.window.width - width));
  return Rect{x, y, width, height};
}

Display::Result KeyMap::choose(std::size_t item) {
  // The popup is taken out first, so it is closed whatever comes of the choice, even for a
  // disabled item. The local copy keeps the title alive through the call. `popup_` must be set.
  Popup popup = std::move(*popup_);
  popup_.reset();
  auto index = elementWithId(popup.control);
  if (!index || item >= popup.items.size() || !popup.items[item].enabled) return {};
  const std::string& title = popup.items[item].title;
  return popup.menu ? display_.chooseMenuItemOf(*index, title) : display_.setValueOf(*index, title);
}

Display::Result KeyMap::popupKey(const Key& key) {
  auto& popup = *popup_;
  auto step = [&](int by) {
    // Skips disabled items and stops at the ends; if no enabled item lies that way, the highlight
    // stays where it was.
    for (std::size_t i = popup.highlighted;;) {
      if ((by < 0 && i == 0) || (by > 0 && i + 1 >= popup.items.size())) return;
      i = static_cast<std::size_t>(static_cast<long>(i) + by);
      if (popup.items[i].enabled) {
        popup.highlighted = i;
        return;
      }
    }
  };
  switch (key.code) {
    case KeyCode::up:
      step(-1);
      return {};
    case KeyCode::down:
      step(1);
      return {};
    case KeyCode::enter:
      return choose(popup.highlighted);
    case KeyCode::character:
      if (key.text == " ") return choose(popup.highlighted);
      return {};
    case KeyCode::click: {
      auto frame = popupFrame();
      if (frame && frame->contains(key.x, key.y)) {
        // The row below the top border is item 0: with the frame at y = 10 and 3 items, rows 11 to
        // 13 choose and rows 10 and 14, the borders, leave the popup open.
        const int row = key.y - frame->y - 1;
        if (row >= 0 && row < static_cast<int>(popup.items.size())) return choose(static_cast<std::size_t>(row));
        return {};
      }
      popup_.reset();  // a click outside closes it
      return {};
    }
    // Tab only closes the popup; the focus stays on its control until the next Tab.
    case KeyCode::escape:
    case KeyCode::tab:
    case KeyCode::backTab:
      popup_.reset();
      return {};
    default:
      return {};
  }
}

// --- the mouse -----------------------------------------------------------------------------------

Display::Result KeyMap::click(int x, int y) {
  // A modal layer stops the search: layers below `top` are not looked at, so a click cannot reach
  // what it covers.
  const Layout& layout = display_.layout();
  const int top = layout.topModalLayer();
  // The topmost reachable layer under the click, and the deepest element there.
  int hit = -1;
  int hitLayer = -1;
  for (int l = static_cast<int>(layout.layers.size()) - 1; l >= top && hit < 0; --l) {
    const Layer& layer = layout.layers[l];
    const Rect area = layer.window ? Rect{0, 0, layout.window.width, layout.window.height} : layer.frame;
    if (!area.contains(x, y)) continue;
    hitLayer = l;
    for (int i = layer.end - 1; i >= layer.first; --i) {
      const Element& e = layout.elements[i];
      // Both tests are needed: the bounds of a scrolled element may reach outside the part its
      // clip lets show.
      if (e.bounds.contains(x, y) && e.clip.contains(x, y)) {
        hit = i;
        break;
      }
    }
  }
  if (hitLayer < 0) return {};  // outside a modal layer: nothing
  if (hit < 0) {
    if (hitLayer < static_cast<int>(layout.layers.size()) - 1) dismissPopovers();
    return {};
  }
  // The element hit is often only a part, such as a button's label, so the click goes to the
  // nearest ancestor that can handle it. A row passes on the original hit, not itself.
  for (int i = hit; i >= 0; i = layout.elements[i].parent) {
    const Element& e = layout.elements[i];
    if (e.type == ElementType::row) return display_.click(hit);
    if (e.type != ElementType::node) break;
    // A disabled control takes the click without acting, so that it does not go on to a container
    // with a tap action.
    if (e.disabled && isControl(e.kind)) return {};
    switch (e.kind) {
      case Kind::button:
      case Kind::toggle:
        return display_.click(i);
      case Kind::textField:
        if (auto r = focus(i); !r) return r;
        return {};
      case Kind::picker:
      case Kind::menu:
        if (hitLayer < static_cast<int>(layout.layers.size()) - 1) dismissPopovers();
        if (auto r = focus(i); !r) return r;
        return openPopup(i);
      case Kind::tabView: {
        // Only the top row holds the tabs; a click further down goes on to the ancestors.
        if (y != e.frame.y) break;
        const auto& tabs = std::get<TabViewData>(*e.node->payload).tabs;
        int tx = e.frame.x;
        for (const auto& tab : tabs) {
          const int w = textColumns(tab.title);
          if (x >= tx && x < tx + w) {
            if (auto r = focus(i); !r) return r;
            if (tab.choose) tab.choose();
            display_.setNeedsDisplay();
            return {};
          }
          // Two cells separate the tabs: with titles of 4 and 6 columns from x = 0, the first
          // takes 0 to 3 and the second 6 to 11. A click in the gap does nothing.
          tx += w + 2;
        }
        return {};
      }
      case Kind::slider: {
        if (auto r = focus(i); !r) return r;
        const auto& slider = std::get<SliderData>(*e.node->payload);
        int trackX = e.frame.x;
        // If the slider's next element is its child, the track starts one column past that child's
        // right edge; otherwise it starts at the frame's left edge.
        if (i + 1 < static_cast<int>(layout.elements.size()) && layout.elements[i + 1].parent == i) {
          trackX = layout.elements[i + 1].bounds.right() + 1;
        }
        const int width = e.frame.right() - trackX;
        if (width <= 1 || x < trackX) return {};
        // Dividing by `width - 1` lets the last column reach `upper`: on a track of 21 columns
        // from 0 to 100, the column at offset 5 gives 5 / 20, so 25.
        const double fraction = std::clamp(static_cast<double>(x - trackX) / (width - 1), 0.0, 1.0);
        return display_.setValueOf(i, formatNumber(slider.lower + fraction * (slider.upper - slider.lower)));
      }
      case Kind::datePicker: {
        if (auto r = focus(i); !r) return r;
        const int at = x - (e.frame.right() - 12);
        // Counted within the last 12 columns of the frame: offsets 0 to 4 choose the year, 5 to 7
        // the month and the rest the day. A click further left only moves the focus.
        if (at >= 0) date_component_ = at <= 4 ? 0 : at <= 7 ? 1 : 2;
        return {};
      }
      case Kind::table: {
        if (auto r = focus(i); !r) return r;
        // The top row is the header, where a click sorts and also makes that column the one Left
        // and Right continue from. Below it the click only focuses the table.
        if (y != e.frame.y) return {};
        for (std::size_t c = 0; c < e.columns.size(); ++c) {
          if (e.columns[c].contains(x, y)) {
            header_table_ = e.id;
            header_column_ = c;
            auto sorted = display_.sortByColumn(i, c);
            if (!sorted) message_ = std::get<TableData>(*e.node->payload).columns[c].title + " does not sort";
            return {};
          }
        }
        return {};
      }
      default:
        if (e.node && e.node->modifiers && !e.node->modifiers->taps.empty()) return display_.click(hit);
        break;
    }
  }
  if (hitLayer < static_cast<int>(layout.layers.size()) - 1) dismissPopovers();
  return {};
}

// Lets a script press a key by name, through the same `press` as any other key. The verb holds a
// reference to `keys`, which must therefore outlive its use by the runner. A name that does not
// parse fails the verb with the parser's message.
void addKeyVerb(ActionRunner& runner, KeyMap& keys) {
  runner.addVerb("key", [&keys](const std::vector<std::string>& arguments) -> Display::Result {
    if (arguments.size() != 1) {
      return std::unexpected("key takes 1 argument, not " + std::to_string(arguments.size()));
    }
    auto key = parseKey(arguments[0]);
    if (!key) return std::unexpected(key.error());
    return keys.press(*key);
  });
}

}  // namespace ui::terminal
