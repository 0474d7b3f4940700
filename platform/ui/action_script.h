#pragma once

// Action scripts: the display's actions one a line, by which tools run screens without a person.
//
//   # a comment
//   press "Done"
//   type #search abc
//   select #logins s::i
//   setValue #length 23.5
//   wait "Other items" 5
//   advance 2
//   dump
//
// A line is a verb and its arguments, separated by spaces; an argument is a word or a quoted text
// ("..." with \" and \\). Verbs: press T, type T TEXT, clear T, select T ROW, sortBy T COLUMN,
// toggle T, setValue T VALUE, chooseMenuItem T ITEM, focus T, scroll T LINES, dismiss, wait T
// SECONDS, advance SECONDS (a manual clock only), run, dump [full]; the terminal presenter adds
// `key`. `wait` waits for the target on the run's clock: a manual clock jumps from due timer to
// due timer. A bad line stops the run with its number, the reason and the dump.
//
// The runner drives the main actor's io_context itself: every action is a turn of its own, after
// which it runs what became ready (the pass, tasks) before the next line.

#include <asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch/clock.h"
#include "platform/ui/display.h"

namespace ui {

struct ScriptLine {
  int number = 0;  // 1-based
  std::string verb;
  std::vector<std::string> arguments;
};

struct ScriptError {
  int line = 0;
  std::string reason;
};

// The lines of `text` (at most 1 MiB, lines of at most 4096 bytes), comments and blank lines left
// out; an unterminated quote or a bad escape is an error naming its line.
std::expected<std::vector<ScriptLine>, ScriptError> parseScript(std::string_view text);

// The exit status of a tool whose script stopped at a bad line.
inline constexpr int kScriptFailureStatus = 2;

class ActionRunner {
 public:
  struct Options {
    // Each action with a target first waits up to this long for it (KeltoAutoFill --ui-actions).
    std::optional<double> waitEachSeconds{};
  };
  struct Failure {
    int line = 0;
    std::string reason;
    std::string dump;
    // "line N: reason", then the dump: what a tool prints before it exits with status 2.
    std::string message() const;
  };
  using Verb = std::function<Display::Result(const std::vector<std::string>& arguments)>;

  ActionRunner(Display& display, asio::io_context& io, dispatch::Clock& clock, Options options);
  ActionRunner(Display& display, asio::io_context& io, dispatch::Clock& clock)
      : ActionRunner(display, io, clock, Options{}) {}

  // Runs the handlers that are ready now, and those they make ready, until none is left.
  void settle();
  // Moves the clock on by `duration`: a manual clock from due timer to due timer, running what
  // falls due each time; the system clock by running the context for that long.
  void advance(dispatch::Duration duration);
  // Waits for `target` to be found, at most `seconds` of the clock; false when it is not.
  bool waitFor(std::string_view target, double seconds);

  // Runs one line (a turn of its own, then settles).
  Display::Result perform(const ScriptLine& line);
  // Runs the script's lines in order; stops at the first bad one. `dump` lines write to `out`.
  std::expected<void, Failure> run(const std::vector<ScriptLine>& lines, std::ostream& out);
  std::expected<void, Failure> run(std::string_view script, std::ostream& out);

  // Adds a verb (the presenter's `key`).
  void addVerb(std::string name, Verb verb) { verbs_[std::move(name)] = std::move(verb); }

  Display& display() { return display_; }

 private:
  Display::Result turn(const std::function<Display::Result()>& action);
  Display::Result type(std::string_view target, std::string_view text);

  Display& display_;
  asio::io_context& io_;
  dispatch::Clock& clock_;
  Options options_;
  std::map<std::string, Verb, std::less<>> verbs_;
  std::ostream* out_ = nullptr;
};

}  // namespace ui
