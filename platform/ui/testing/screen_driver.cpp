/*
 * Drives a hosted view inside a gtest test and turns each refused action into a test failure. The
 * named verbs build a ScriptLine directly, while perform parses script text, and both hand their
 * lines to the one ActionRunner. Its result goes through check, which reports a refusal and passes
 * the outcome on as a bool. Reading the screen through dump or find settles pending work first, so
 * a test sees the state after its last action.
 */
#include "platform/ui/testing/screen_driver.h"

#include <gtest/gtest.h>

namespace ui::testing {

ScreenDriver::ScreenDriver(Node view, Options options)
    : defaults_(options.defaults ? options.defaults : foundation::UserDefaults::inMemory()),
      window_(std::make_shared<appkit::NSWindow>(options.size)),
      controller_(std::make_shared<NSHostingController>(std::move(view))) {
  // The order matters from here: the display is given a window that already has its content, the
  // runner and key map each take the display by reference, and the key verb needs both of them.
  window_->setContentViewController(controller_);
  display_ = std::make_unique<Display>(
      window_, Display::Options{io_.get_executor(), &clock_, defaults_, options.appearance});
  runner_ = std::make_unique<ActionRunner>(*display_, io_, clock_);
  keys_ = std::make_unique<terminal::KeyMap>(*display_);
  terminal::addKeyVerb(*runner_, *keys_);
  // Settles the first work, so a test can act or read right after construction.
  run();
}

ScreenDriver::~ScreenDriver() {
  // Views go first, so that their tasks are cancelled while the context can still run them down.
  runner_.reset();
  keys_.reset();
  window_->setContentViewController(nullptr);
  controller_.reset();
  display_.reset();
  dispatch::run_ready(io_);
}

// ADD_FAILURE is non-fatal: the test goes on after a refusal, so a caller that depends on the
// action must look at the returned bool.
bool ScreenDriver::check(const Display::Result& result, std::string_view action) {
  if (result) return true;
  ADD_FAILURE() << action << ": " << result.error() << "\n" << display_->dump();
  return false;
}

bool ScreenDriver::perform(std::string_view line) {
  auto parsed = parseScript(line);
  if (!parsed) {
    ADD_FAILURE() << line << ": " << parsed.error().reason;
    return false;
  }
  // Stops at the first refused line; the lines before it have already taken effect. The failure is
  // labelled with the whole text passed in.
  for (const auto& l : *parsed) {
    if (!check(runner_->perform(l), line)) return false;
  }
  return true;
}

namespace {
// Skips the parser, so an argument containing spaces or quotes stays one argument.
ScriptLine line(std::string verb, std::vector<std::string> arguments) {
  return ScriptLine{0, std::move(verb), std::move(arguments)};
}
// Only for failure messages: type with "Name" and "Ann Lee" reads "type Name Ann Lee", without
// quoting.
std::string describe(std::string_view verb, std::initializer_list<std::string_view> args) {
  std::string out(verb);
  for (auto a : args) out += " " + std::string(a);
  return out;
}
}  // namespace

bool ScreenDriver::press(std::string_view t) {
  return check(runner_->perform(line("press", {std::string(t)})), describe("press", {t}));
}
bool ScreenDriver::type(std::string_view t, std::string_view text) {
  return check(runner_->perform(line("type", {std::string(t), std::string(text)})), describe("type", {t, text}));
}
bool ScreenDriver::clear(std::string_view t) {
  return check(runner_->perform(line("clear", {std::string(t)})), describe("clear", {t}));
}
bool ScreenDriver::select(std::string_view t, std::string_view row) {
  return check(runner_->perform(line("select", {std::string(t), std::string(row)})), describe("select", {t, row}));
}
bool ScreenDriver::sortBy(std::string_view t, std::string_view column) {
  return check(runner_->perform(line("sortBy", {std::string(t), std::string(column)})),
               describe("sortBy", {t, column}));
}
bool ScreenDriver::toggle(std::string_view t) {
  return check(runner_->perform(line("toggle", {std::string(t)})), describe("toggle", {t}));
}
bool ScreenDriver::setValue(std::string_view t, std::string_view value) {
  return check(runner_->perform(line("setValue", {std::string(t), std::string(value)})),
               describe("setValue", {t, value}));
}
bool ScreenDriver::chooseMenuItem(std::string_view t, std::string_view item) {
  return check(runner_->perform(line("chooseMenuItem", {std::string(t), std::string(item)})),
               describe("chooseMenuItem", {t, item}));
}
bool ScreenDriver::focus(std::string_view t) {
  return check(runner_->perform(line("focus", {std::string(t)})), describe("focus", {t}));
}
bool ScreenDriver::scroll(std::string_view t, int lines) {
  return check(runner_->perform(line("scroll", {std::string(t), std::to_string(lines)})),
               describe("scroll", {t, std::to_string(lines)}));
}
bool ScreenDriver::dismiss() { return check(runner_->perform(line("dismiss", {})), "dismiss"); }
bool ScreenDriver::key(std::string_view name) {
  return check(runner_->perform(line("key", {std::string(name)})), describe("key", {name}));
}

void ScreenDriver::run() { runner_->settle(); }

void ScreenDriver::advance(dispatch::Duration duration) { runner_->advance(duration); }

void ScreenDriver::reevaluate() {
  run();
  // Earlier work is settled first, so this pass starts from a quiet tree; the second run handles
  // whatever the pass itself queued.
  display_->displayNow();
  run();
}

void ScreenDriver::disappear() {
  controller_->setRootView(Node());
  run();
}

std::string ScreenDriver::dump(bool full) {
  run();
  return display_->dump(full);
}

// The pointer refers into the display's layout, so use it before the next action, which may lay
// out again.
const Element* ScreenDriver::find(std::string_view target) {
  run();
  auto index = display_->find(target);
  return index ? &display_->layout().elements[*index] : nullptr;
}

}  // namespace ui::testing
