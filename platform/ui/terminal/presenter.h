#pragma once

// The terminal presenter: shows a display's window on the controlling terminal with ncurses, so a
// person can use the screens. The display (platform/ui/display.h) keeps doing what it does for the
// driver and the action scripts; the presenter draws its layout after every pass and turns keys
// into its actions (keys.h).
//
//   auto presenter = ui::terminal::Presenter::open(display, {.onQuit = [&] { io.stop(); }});
//   if (!presenter) { std::cerr << "no terminal: ...\n"; return 2; }
//   io.run();
//
// - It opens /dev/tty, never standard input or output, so a program whose standard streams carry
//   data can still show screens. Without a terminal `open` fails with the reason.
// - Raw mode (Ctrl-S and Ctrl-Q reach it), ESCDELAY 25 ms, input read on the display's main actor
//   through an Asio descriptor, one key a turn; one redraw after each turn that changed
//   something; spinners animate on the system clock only while one shows; resizes are followed.
// - While it holds the terminal no log line reaches it: when standard error is that terminal, the
//   log lines are kept, the last shows in the status line, and all go to standard error once the
//   terminal is restored.
// - The terminal is restored when the presenter goes, at exit, and on SIGINT, SIGTERM and
//   SIGABRT (the saved modes put back with tcsetattr, then the signal goes on as before).
// - It takes the display's `setOnDisplay` callback; one presenter at a time.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/display.h"
#include "platform/ui/terminal/keys.h"
#include "platform/ui/terminal/palette.h"

namespace ui::terminal {

class Presenter {
 public:
  struct Options {
    std::function<void()> onQuit{};  // Ctrl-Q and Ctrl-C; none: nothing happens
  };

  // Opens the controlling terminal and starts showing `display`'s window, which must outlive the
  // presenter. Fails with the reason ("cannot open /dev/tty: No such device or address") when
  // there is no terminal to open or ncurses cannot use it.
  static std::expected<std::unique_ptr<Presenter>, std::string> open(Display& display, Options options);
  static std::expected<std::unique_ptr<Presenter>, std::string> open(Display& display) { return open(display, {}); }

  // Restores the terminal (see close()).
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  KeyMap& keys();
  ColorDepth colorDepth() const;
  // Shows `text` in the status line until the next key.
  void showMessage(std::string text);
  // Gives the terminal back now and writes the kept log lines to standard error.
  void close();

  struct State;

 private:
  explicit Presenter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace ui::terminal
