#pragma once

// Display: shows one appkit::NSWindow. It runs the display passes (evaluation of the hosted
// trees, layout on the cell grid, disappearance and appearance, onChange and geometry callbacks)
// and takes the input actions that the test driver, the action scripts and the terminal
// presenter all send.
//
// Turns. Everything runs on the main actor. A change (a state write, a model notification, a
// user-defaults write, an action) asks for a pass, posted once to the main actor: so each input
// event is handled in a turn of its own and marked views are evaluated again before the next one.
// Within a pass, callbacks that change state again lead to another round of evaluation and
// layout; 64 rounds stop the pass with a logged error naming the view whose callback ran last.
//
// Targets. An action names its target as "#identifier", or else by the exact visible text, a
// field's title or an accessibility label. Input reaches only the top modal layer (a sheet or
// alert) and the popovers above it; a target that matches nothing, several elements, a disabled
// control or one under a modal layer is refused with the reason. Pressing outside a popover
// dismisses it first. Typing into or focusing a target that is no field but holds exactly one
// (a platform view's scroll view around its text view) reaches that field.
//
// Carets. Editing works at the focused field's caret, one grapheme cluster at a time; focusing a
// field puts the caret at its end. A platform field keeps its own caret (TextFieldData::caret):
// its view decides what a change of its text from outside does to it.

#include <asio/any_io_executor.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/appkit/window.h"
#include "platform/dispatch/clock.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/nodes/layout.h"
#include "platform/ui/place.h"
#include "platform/ui/view_graph.h"

namespace ui {

class Display final : public appkit::NSWindowDisplay {
 public:
  struct Options {
    asio::any_io_executor executor{};      // the main actor
    dispatch::Clock* clock = nullptr;      // the system clock when null
    std::shared_ptr<foundation::UserDefaults> defaults{};  // UserDefaults::standard() when null
    Appearance appearance = Appearance::dark;
  };
  // The outcome of an action: nothing, or why it was refused.
  using Result = std::expected<void, std::string>;

  Display(std::shared_ptr<appkit::NSWindow> window, Options options);
  ~Display() override;
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  const std::shared_ptr<appkit::NSWindow>& window() const { return window_; }
  const EnvironmentValues& environment() const { return environment_; }
  void setAppearance(Appearance appearance);
  // The window's size in cells.
  Size windowCells() const;

  // Posts one pass to the main actor, unless one is pending.
  void setNeedsDisplay() override;
  bool needsDisplay() const { return scheduled_; }
  // Runs a pass now.
  void displayNow();
  // Called after each pass (the presenter redraws).
  void setOnDisplay(std::function<void()> onDisplay) { on_display_ = std::move(onDisplay); }
  // The last pass's layout and its dump.
  const Layout& layout() const { return layout_; }
  std::string dump(bool full = false) const;
  std::size_t passes() const { return passes_; }
  LayoutState& layoutState() { return layout_state_; }

  // Evaluates `graph` for this window during a pass (NSHostingView::draw).
  Node evaluate(ViewGraph& graph);

  // --- targets and actions (by target) ---
  // The element the target names among those input reaches (for `purpose`, see .cpp).
  std::expected<int, std::string> find(std::string_view target) const;
  Result press(std::string_view target);
  Result toggle(std::string_view target);
  // A slider's number, a picker's item, a tab's title or a date (YYYY-MM-DD).
  Result setValue(std::string_view target, std::string_view value);
  Result select(std::string_view table, std::string_view rowId);
  Result sortBy(std::string_view table, std::string_view columnTitle);
  Result chooseMenuItem(std::string_view menu, std::string_view item);
  Result focus(std::string_view target);
  // Focuses a text field (typing focuses the field first).
  Result focusTextField(std::string_view field);
  // Empties a field (focusing it first).
  Result clear(std::string_view field);
  // Scrolls a scroll view or table by `lines` (negative: up).
  Result scroll(std::string_view target, int lines);
  // Dismisses the top presentation from outside: a sheet or popover writes false or none through
  // its binding; an alert runs its cancel-role button when it has one, else just closes.
  Result dismiss();

  // --- the same on elements of layout() (the presenter's keys and clicks) ---
  Result click(int element);
  Result toggleElement(int element);
  Result setValueOf(int element, std::string_view value);
  Result selectRow(int table, std::string_view rowId);
  Result sortByColumn(int table, std::size_t column);
  Result chooseMenuItemOf(int element, std::string_view item);
  Result focusElement(int element);
  Result scrollElement(int element, int lines);

  // --- editing the focused field, at the caret, one grapheme cluster at a time ---
  Result insertText(std::string_view text);
  Result deleteBackward();
  Result deleteForward();
  Result moveCaret(int graphemes);
  Result moveCaretToStart();
  Result moveCaretToEnd();
  // The focused field's caret (a platform field keeps its own).
  std::size_t caret() const;
  // The focused element of layout(), if any.
  std::optional<int> focusedElement() const { return focused_; }

 private:
  enum class Purpose { press, edit, focus, toggle, value, menu, table, scroll };
  std::expected<int, std::string> resolve(std::string_view target, Purpose purpose) const;
  int controlFor(int element, Purpose purpose) const;
  Result reachable(int element) const;
  void pass();
  void reconcileFocus();
  void setFocus(std::uint64_t id, std::size_t caret);
  void dismissPopoversAbove(int layer);
  const TableData* tableAt(int element) const;
  std::size_t caretOf(const TextFieldData& field) const;
  void setCaretOf(const TextFieldData& field, std::size_t caret);

  std::shared_ptr<appkit::NSWindow> window_;
  EnvironmentValues environment_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool scheduled_ = false;
  bool in_pass_ = false;
  bool again_ = false;
  std::size_t passes_ = 0;
  std::vector<std::shared_ptr<ViewGraph>> enrolled_;
  LayoutState layout_state_;
  Layout layout_;
  std::uint64_t focus_ = 0;
  std::optional<int> focused_;  // focus_'s element, found when the layout or the focus changes
  std::size_t caret_ = 0;
  std::function<void()> on_display_;
};

}  // namespace ui
