#pragma once

// ScreenDriver: hosts a view in a window of a given size, on a test io_context and a ManualClock,
// and drives it as a person would, one action a turn (or one key of the terminal presenter's key
// map: `key("Tab")`, and `key` in the scripts it runs). An action the display refuses (no match,
// several, a disabled target, one under a modal layer) fails the running test with the reason and
// the dump, and returns false.
//
//   ui::testing::ScreenDriver screen(HostStatusView{...}, {.size = {450, 300}});
//   screen.advance(2s);
//   screen.press("Close");
//   EXPECT_EQ(screen.dump(), "VStack\n  ...");

#include <asio/io_context.hpp>

#include <memory>
#include <string>
#include <string_view>

#include "platform/appkit/window.h"
#include "platform/dispatch/clock.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/action_script.h"
#include "platform/ui/display.h"
#include "platform/ui/hosting_controller.h"
#include "platform/ui/terminal/keys.h"

namespace ui::testing {

class ScreenDriver {
 public:
  struct Options {
    appkit::NSSize size{770, 500};
    std::shared_ptr<foundation::UserDefaults> defaults{};  // a fresh in-memory store when null
    Appearance appearance = Appearance::dark;
  };

  explicit ScreenDriver(Node view, Options options);
  explicit ScreenDriver(Node view) : ScreenDriver(std::move(view), Options{}) {}
  ~ScreenDriver();
  ScreenDriver(const ScreenDriver&) = delete;
  ScreenDriver& operator=(const ScreenDriver&) = delete;

  asio::io_context& context() { return io_; }
  dispatch::ManualClock& clock() { return clock_; }
  foundation::UserDefaults& defaults() { return *defaults_; }
  appkit::NSWindow& window() { return *window_; }
  NSHostingController& controller() { return *controller_; }
  Display& display() { return *display_; }
  ActionRunner& runner() { return *runner_; }
  terminal::KeyMap& keys() { return *keys_; }

  bool press(std::string_view target);
  // Focuses the field, then types `text` a grapheme cluster at a time, each a turn.
  bool type(std::string_view target, std::string_view text);
  bool clear(std::string_view target);
  bool select(std::string_view table, std::string_view rowId);
  bool sortBy(std::string_view table, std::string_view column);
  bool toggle(std::string_view target);
  bool setValue(std::string_view target, std::string_view value);
  bool chooseMenuItem(std::string_view menu, std::string_view item);
  bool focus(std::string_view target);
  bool scroll(std::string_view target, int lines);
  bool dismiss();
  // One key of the presenter's key map, by name ("Tab", "Enter", "é", "Click:12,5"; see
  // platform/ui/terminal/keys.h), as a turn.
  bool key(std::string_view name);
  // Runs one action-script line.
  bool perform(std::string_view line);

  // Runs what is ready on the main actor until nothing is.
  void run();
  // Moves the manual clock from due timer to due timer, running what falls due.
  void advance(dispatch::Duration duration);
  // Evaluates and lays out the unchanged tree (benchmarks).
  void reevaluate();
  // Takes the hosted view out of the window: every place disappears.
  void disappear();

  std::string dump(bool full = false);
  // The element the target names (among those input reaches), or null.
  const Element* find(std::string_view target);
  bool exists(std::string_view target) { return find(target) != nullptr; }

 private:
  bool check(const Display::Result& result, std::string_view action);

  asio::io_context io_;
  dispatch::ManualClock clock_;
  std::shared_ptr<foundation::UserDefaults> defaults_;
  std::shared_ptr<appkit::NSWindow> window_;
  std::shared_ptr<NSHostingController> controller_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<ActionRunner> runner_;
  std::unique_ptr<terminal::KeyMap> keys_;
};

}  // namespace ui::testing
