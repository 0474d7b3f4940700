#pragma once

// The key map: keys (and mouse clicks) become the UI layer's actions, the same ones the test
// driver and the action scripts send. There is no default button and no screen binds shortcuts:
// a key acts on the focused control only.
//
//   Tab, Shift-Tab      next / previous enabled control of the top layer, in reading order
//   Enter, Space        press a button, flip a switch, open a picker or menu (Up/Down move, Enter
//                       chooses); in a field Space types a space, and Enter breaks the line of a
//                       multi-line field (one whose line limit is none or more than one)
//   Up, Down            the selection of a table by one row (the same write as a click); the
//                       chosen component of a date (Left/Right choose the component)
//   Left, Right         the caret; a slider by 1 % of its range (PageUp/PageDown 10 %, Home/End
//                       its ends); the previous / next tab; the column of a focused table's
//                       header, where Enter sorts by it (again: reverse)
//   characters, Backspace, Delete, Home, End
//                       edit the focused field at the caret, one grapheme cluster at a time
//   PageUp, PageDown    scroll the focused table, or the scroll view around the focused control
//   Escape              dismiss the top popover or sheet from outside; on an alert, its
//                       cancel-role button
//   click               as Enter on what is under it; outside a popover, dismiss it
//   F1                  the key map (any key closes it); Ctrl-Q and Ctrl-C ask the program to quit
//
// Action scripts and the driver send keys by name (`key Tab`, `key Shift-Tab`, `key é`,
// `key Click:12,5`): see parseKey.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/action_script.h"
#include "platform/ui/display.h"

namespace ui::terminal {

enum class KeyCode : std::uint8_t {
  character,  // `text` is one grapheme cluster (" " for Space)
  tab,
  backTab,
  enter,
  up,
  down,
  left,
  right,
  pageUp,
  pageDown,
  home,
  end,
  backspace,
  deleteForward,
  escape,
  help,   // F1
  quit,   // Ctrl-Q, Ctrl-C
  click,  // `x`, `y`: a window cell
};

struct Key {
  KeyCode code = KeyCode::character;
  std::string text;
  int x = 0, y = 0;
  static Key named(KeyCode code) { return Key{code, {}, 0, 0}; }
  static Key character(std::string text) { return Key{KeyCode::character, std::move(text), 0, 0}; }
  static Key click(int x, int y) { return Key{KeyCode::click, {}, x, y}; }
  friend bool operator==(const Key&, const Key&) = default;
};

// A key by name: "Tab", "Shift-Tab", "Enter", "Space", "Up", "Down", "Left", "Right", "PageUp",
// "PageDown", "Home", "End", "Backspace", "Delete", "Escape", "F1", "Ctrl-Q", "Ctrl-C",
// "Click:X,Y" (window cell X, Y), or one character (a grapheme cluster that is not a control
// character).
std::expected<Key, std::string> parseKey(std::string_view name);

class KeyMap {
 public:
  explicit KeyMap(Display& display) : display_(display) {}
  KeyMap(const KeyMap&) = delete;
  KeyMap& operator=(const KeyMap&) = delete;

  // What Ctrl-Q and Ctrl-C do (the program decides what quitting means).
  void setOnQuit(std::function<void()> onQuit) { on_quit_ = std::move(onQuit); }

  // Handles one key on the display's last layout. A key that does nothing where it lands is no
  // error; an action the display refuses gives its reason.
  Display::Result press(const Key& key);

  struct PopupItem {
    std::string title;
    bool enabled = true;
    bool chosen = false;  // a picker's current item
  };
  struct Popup {
    std::uint64_t control = 0;  // the picker's or menu's node
    bool menu = false;
    std::vector<PopupItem> items;
    std::size_t highlighted = 0;
  };
  // The open picker or menu, if any, and where it shows (window cells, its border included).
  const std::optional<Popup>& popup() const { return popup_; }
  std::optional<Rect> popupFrame() const;
  // The column chosen in the focused table's header, if any.
  std::optional<std::size_t> headerColumn() const;
  // The same for the table `id` when it has the focus (no search for the focused element).
  std::optional<std::size_t> headerColumnOf(std::uint64_t table) const {
    return table == header_table_ ? header_column_ : std::nullopt;
  }
  // The component of the focused date picker that Up/Down change: 0 year, 1 month, 2 day.
  int dateComponent() const { return date_component_; }
  bool helpShown() const { return help_shown_; }
  // What the last key could not do ("Item does not sort"), for the status line; empty otherwise.
  const std::string& message() const { return message_; }

  // The elements Tab moves through: the enabled, visible controls of the top layer in reading
  // order (controls inside a table's rows are left out: the table takes the focus).
  std::vector<int> focusOrder() const;

  Display& display() { return display_; }

 private:
  Display::Result moveFocus(int by);
  Display::Result click(int x, int y);
  Display::Result popupKey(const Key& key);
  Display::Result openPopup(int element);
  Display::Result choose(std::size_t item);
  Display::Result fieldKey(int element, const Key& key);
  Display::Result sliderKey(int element, const Key& key);
  Display::Result tableKey(int element, const Key& key);
  Display::Result dateKey(int element, const Key& key);
  Display::Result tabKey(int element, const Key& key);
  Display::Result scrollPage(std::optional<int> from, int direction);
  Display::Result focus(int element);
  std::optional<int> elementWithId(std::uint64_t id) const;
  void dismissPopovers();

  Display& display_;
  std::function<void()> on_quit_;
  std::optional<Popup> popup_;
  std::uint64_t header_table_ = 0;
  std::optional<std::size_t> header_column_;
  std::uint64_t date_picker_ = 0;
  int date_component_ = 2;
  bool help_shown_ = false;
  std::string message_;
};

// Adds `key NAME` (one key a line, a turn of its own) to the verbs of `runner`, through `keys`.
void addKeyVerb(ActionRunner& runner, KeyMap& keys);

// The lines of the key map's help (F1).
const std::vector<std::string>& keyHelpLines();

}  // namespace ui::terminal
