/*
 * Turns script text into verb lines and plays them against a Display, driving the io_context from
 * the calling thread. The whole text is parsed before the first action, so a syntax error anywhere
 * means that no line runs. Each display action is posted to the context as a handler of its own,
 * and the ready handlers are drained before and after it, so that the next line meets an
 * up-to-date screen. Time passes in one of two ways: a ManualClock is moved from deadline to
 * deadline, while for other clocks the context runs in real time.
 */
#include "platform/ui/action_script.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/ui/nodes/text_metrics.h"

namespace ui {
namespace {

constexpr std::size_t kMaxScript = 1 << 20;
constexpr std::size_t kMaxLine = 4096;

// Accepts 0 to 86400 and only if the whole text is a number: "2.5" gives 2.5, while "5s" stops at
// the s and is refused. strtod also reads "inf" and "nan", which the finite check turns away.
std::optional<double> parseSeconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v) || v < 0 || v > 86400) return std::nullopt;
  return v;
}

// Negative counts are allowed. On overflow strtol returns the largest or smallest long, which the
// range check refuses; "1.5" fails because parsing stops at the dot.
std::optional<int> parseLines(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size() || v < -100000 || v > 100000) return std::nullopt;
  return static_cast<int>(v);
}

dispatch::Duration toDuration(double seconds) {
  return std::chrono::duration_cast<dispatch::Duration>(std::chrono::duration<double>(seconds));
}

// The verbs whose first argument is a target.
bool takesTarget(std::string_view verb) {
  // `wait` is not listed because it brings its own time limit.
  for (std::string_view v : {"press", "type", "clear", "select", "sortBy", "toggle", "setValue", "chooseMenuItem",
                             "focus", "scroll"}) {
    if (v == verb) return true;
  }
  return false;
}

}  // namespace

// Reads the text in one pass and returns at the first error. Verbs are not checked here; an
// unknown one is reported when it is performed.
std::expected<std::vector<ScriptLine>, ScriptError> parseScript(std::string_view text) {
  if (text.size() > kMaxScript) return std::unexpected(ScriptError{0, "the script is larger than 1 MiB"});
  std::vector<ScriptLine> lines;
  int number = 0;
  std::size_t start = 0;
  // The last line needs no newline, and the break below ends the loop. For "a\n" a second round
  // sees an empty line at offset 2, which adds nothing.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    ++number;
    // Takes off the carriage return of CRLF text before the length is checked, so it neither
    // counts nor ends up in the last argument.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > kMaxLine) return std::unexpected(ScriptError{number, "the line is longer than 4096 bytes"});
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < raw.size()) {
      if (raw[i] == ' ' || raw[i] == '\t') {
        ++i;
        continue;
      }
      // Only a # that begins the line's first token starts a comment; later ones belong to
      // arguments, as in `type #search abc`.
      if (tokens.empty() && raw[i] == '#') break;  // a comment
      std::string token;
      // A quoted token is kept even when empty, so "" passes an empty argument. A quote in the
      // middle of a word is an ordinary character.
      if (raw[i] == '"') {
        ++i;
        bool closed = false;
        while (i < raw.size()) {
          char c = raw[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          if (c == '\\') {
            if (i >= raw.size() || (raw[i] != '"' && raw[i] != '\\')) {
              return std::unexpected(ScriptError{number, "a backslash in quotes must escape \" or \\"});
            }
            c = raw[i++];
          }
          token.push_back(c);
        }
        if (!closed) return std::unexpected(ScriptError{number, "the quoted text is not closed"});
        if (i < raw.size() && raw[i] != ' ' && raw[i] != '\t') {
          return std::unexpected(ScriptError{number, "a quoted text must end at a space"});
        }
      } else {
        while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t') token.push_back(raw[i++]);
      }
      tokens.push_back(std::move(token));
    }
    // Blank and comment lines add nothing but have been counted, so the number matches the line in
    // the script.
    if (!tokens.empty()) {
      ScriptLine line;
      line.number = number;
      line.verb = std::move(tokens.front());
      line.arguments.assign(std::make_move_iterator(tokens.begin() + 1), std::make_move_iterator(tokens.end()));
      lines.push_back(std::move(line));
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::string ActionRunner::Failure::message() const {
  return "line " + std::to_string(line) + ": " + reason + "\n" + dump;
}

ActionRunner::ActionRunner(Display& display, asio::io_context& io, dispatch::Clock& clock, Options options)
    : display_(display), io_(io), clock_(clock), options_(options) {}

void ActionRunner::settle() {
  // The limit ends the loop even if handlers keep making new ones ready.
  for (int i = 0; i < 100000; ++i) {
    if (dispatch::run_ready(io_) == 0) break;
  }
}

void ActionRunner::advance(dispatch::Duration duration) {
  // Handlers that are ready now may set timers, which must exist before the next deadline is read.
  settle();
  if (auto* manual = dynamic_cast<dispatch::ManualClock*>(&clock_)) {
    const auto target = manual->now() + duration;
    // With timers at 1 s and 3 s, advancing by 2 s stops at 1 s, runs what fell due, sees that 3 s
    // lies past the target and then moves the remaining second. Timers set on the way are met too,
    // as the deadline is read anew each round.
    for (int i = 0; i < 1000000; ++i) {
      auto next = manual->nextDeadline();
      if (!next || *next > target) break;
      // A deadline already in the past gives a negative difference; zero keeps the clock from
      // going back.
      manual->advance(std::max(dispatch::Duration::zero(), *next - manual->now()));
      settle();
    }
    manual->advance(std::max(dispatch::Duration::zero(), target - manual->now()));
    settle();
    return;
  }
  // Without the guard run_for would return as soon as the context had no work left, before the
  // duration was over. restart() is needed because a context that ran out of work stays stopped.
  auto guard = asio::make_work_guard(io_);
  io_.restart();
  io_.run_for(duration);
  settle();
}

bool ActionRunner::waitFor(std::string_view target, double seconds) {
  settle();
  // A target that is already there costs no clock time.
  if (display_.find(target)) return true;
  if (auto* manual = dynamic_cast<dispatch::ManualClock*>(&clock_)) {
    const auto deadline = manual->now() + toDuration(seconds);
    for (int i = 0; i < 1000000; ++i) {
      auto next = manual->nextDeadline();
      if (!next || *next > deadline) break;
      manual->advance(std::max(dispatch::Duration::zero(), *next - manual->now()));
      settle();
      // Returns at the deadline that brought the target, leaving the clock there and not at the
      // limit.
      if (display_.find(target)) return true;
    }
    // Uses up the rest of the time, so a failed wait moves a manual clock by the full `seconds`.
    manual->advance(std::max(dispatch::Duration::zero(), deadline - manual->now()));
    settle();
    return display_.find(target).has_value();
  }
  const auto deadline = std::chrono::steady_clock::now() + toDuration(seconds);
  auto guard = asio::make_work_guard(io_);
  while (std::chrono::steady_clock::now() < deadline) {
    auto left = deadline - std::chrono::steady_clock::now();
    io_.restart();
    // Runs at most one handler or 20 ms, less near the deadline, so that the target is looked for
    // again even when nothing happens on the context.
    io_.run_one_for(std::min<dispatch::Duration>(left, std::chrono::milliseconds(20)));
    settle();
    if (display_.find(target)) return true;
  }
  return false;
}

// Runs `action` as a handler on the context, not directly from the caller. Settling first lets it
// act on the current screen, and settling afterwards runs both the action and what it sets off.
Display::Result ActionRunner::turn(const std::function<Display::Result()>& action) {
  settle();
  std::optional<Display::Result> result;
  asio::post(io_, [&] { result = action(); });
  settle();
  if (!result) return std::unexpected(std::string("the main actor did not run the action"));
  return *result;
}

// Focuses the field, then inserts each grapheme in a turn of its own, so that the screen reacts
// between them as with single keystrokes and a character of several bytes is not split. An empty
// text only focuses; a refusal midway leaves the earlier pieces in place.
Display::Result ActionRunner::type(std::string_view target, std::string_view text) {
  if (auto r = turn([&] { return display_.focusTextField(target); }); !r) return r;
  for (const auto& g : graphemes(text)) {
    std::string piece(text.substr(g.begin, g.end - g.begin));
    if (auto r = turn([&] { return display_.insertText(piece); }); !r) return r;
  }
  return {};
}

Display::Result ActionRunner::perform(const ScriptLine& line) {
  const auto& verb = line.verb;
  const auto& a = line.arguments;
  auto count = [&](std::size_t n) -> Display::Result {
    if (a.size() == n) return {};
    return std::unexpected(verb + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments") + ", not " +
                           std::to_string(a.size()));
  };
  // The result is ignored on purpose: if the target has not come, the action below fails and gives
  // its own reason.
  if (options_.waitEachSeconds && takesTarget(verb) && !a.empty()) waitFor(a[0], *options_.waitEachSeconds);

  // Looked up before the built-in verbs, so an added verb of the same name takes precedence. It
  // receives its arguments uncounted.
  if (auto custom = verbs_.find(verb); custom != verbs_.end()) {
    return turn([&] { return custom->second(a); });
  }
  if (verb == "press") {
    if (auto r = count(1); !r) return r;
    return turn([&] { return display_.press(a[0]); });
  }
  if (verb == "type") {
    if (auto r = count(2); !r) return r;
    return type(a[0], a[1]);
  }
  if (verb == "clear") {
    if (auto r = count(1); !r) return r;
    return turn([&] { return display_.clear(a[0]); });
  }
  if (verb == "select") {
    if (auto r = count(2); !r) return r;
    return turn([&] { return display_.select(a[0], a[1]); });
  }
  if (verb == "sortBy") {
    if (auto r = count(2); !r) return r;
    return turn([&] { return display_.sortBy(a[0], a[1]); });
  }
  if (verb == "toggle") {
    if (auto r = count(1); !r) return r;
    return turn([&] { return display_.toggle(a[0]); });
  }
  if (verb == "setValue") {
    if (auto r = count(2); !r) return r;
    return turn([&] { return display_.setValue(a[0], a[1]); });
  }
  if (verb == "chooseMenuItem") {
    if (auto r = count(2); !r) return r;
    return turn([&] { return display_.chooseMenuItem(a[0], a[1]); });
  }
  if (verb == "focus") {
    if (auto r = count(1); !r) return r;
    return turn([&] { return display_.focus(a[0]); });
  }
  if (verb == "scroll") {
    if (auto r = count(2); !r) return r;
    auto lines = parseLines(a[1]);
    if (!lines) return std::unexpected("not a number of lines: " + a[1]);
    return turn([&] { return display_.scroll(a[0], *lines); });
  }
  if (verb == "dismiss") {
    if (auto r = count(0); !r) return r;
    return turn([&] { return display_.dismiss(); });
  }
  if (verb == "wait") {
    if (auto r = count(2); !r) return r;
    auto seconds = parseSeconds(a[1]);
    if (!seconds) return std::unexpected("not a number of seconds: " + a[1]);
    if (!waitFor(a[0], *seconds)) return std::unexpected(a[0] + " did not appear within " + a[1] + " seconds");
    return {};
  }
  if (verb == "advance") {
    if (auto r = count(1); !r) return r;
    auto seconds = parseSeconds(a[0]);
    if (!seconds) return std::unexpected("not a number of seconds: " + a[0]);
    // Only a manual clock can be moved at will; with another clock the line is refused instead of
    // sleeping.
    if (!dynamic_cast<dispatch::ManualClock*>(&clock_)) {
      return std::unexpected(std::string("advance needs a manual clock"));
    }
    advance(toDuration(*seconds));
    return {};
  }
  if (verb == "run") {
    if (auto r = count(0); !r) return r;
    settle();
    return {};
  }
  if (verb == "dump") {
    if (a.size() > 1 || (a.size() == 1 && a[0] != "full")) return std::unexpected(std::string("dump takes nothing or full"));
    settle();
    // Outside run() there is no stream, and a dump line then writes nothing.
    if (out_) *out_ << display_.dump(a.size() == 1);
    return {};
  }
  return std::unexpected("unknown action " + verb);
}

std::expected<void, ActionRunner::Failure> ActionRunner::run(const std::vector<ScriptLine>& lines, std::ostream& out) {
  // Points at the caller's stream for the length of this call only; both ways out reset it, so
  // that a later perform() cannot write to a stream that is gone.
  out_ = &out;
  settle();
  for (const auto& line : lines) {
    auto result = perform(line);
    if (!result) {
      out_ = nullptr;
      return std::unexpected(Failure{line.number, result.error(), display_.dump()});
    }
  }
  out_ = nullptr;
  return {};
}

std::expected<void, ActionRunner::Failure> ActionRunner::run(std::string_view script, std::ostream& out) {
  auto lines = parseScript(script);
  if (!lines) {
    // No line has run, but the pending work is still done so that the dump shows the present
    // screen.
    settle();
    return std::unexpected(Failure{lines.error().line, lines.error().reason, display_.dump()});
  }
  return run(*lines, out);
}

}  // namespace ui
