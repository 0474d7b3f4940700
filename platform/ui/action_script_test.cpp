// Action scripts: the reader, waiting on a manual clock, and what a bad line reports.
#include <gtest/gtest.h>

#include <asio/use_awaitable.hpp>

#include <sstream>

#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace std::chrono_literals;
using ui::testing::ScreenDriver;

TEST(ActionScript, ReadsVerbsAndArguments) {
  auto lines = ui::parseScript(
      "# a comment\n"
      "press \"Done\"\n"
      "\n"
      "  type #search abc\r\n"
      "select #logins s::i\n"
      "press \"Say \\\"hi\\\" \\\\ now\"\n"
      "setValue #picker \"\"\n");
  ASSERT_TRUE(lines) << lines.error().reason;
  ASSERT_EQ(lines->size(), 5u);
  const auto& l = *lines;
  EXPECT_EQ(l[0].number, 2);
  EXPECT_EQ(l[0].verb, "press");
  EXPECT_EQ(l[0].arguments, std::vector<std::string>{"Done"});
  EXPECT_EQ(l[1].number, 4);
  EXPECT_EQ(l[1].arguments, (std::vector<std::string>{"#search", "abc"}));
  EXPECT_EQ(l[2].arguments, (std::vector<std::string>{"#logins", "s::i"}));
  EXPECT_EQ(l[3].arguments, std::vector<std::string>{"Say \"hi\" \\ now"});
  EXPECT_EQ(l[4].arguments, (std::vector<std::string>{"#picker", ""}));

  struct Bad {
    const char* text;
    int line;
    const char* reason;
  };
  const Bad kBad[] = {
      {"press \"Done", 1, "the quoted text is not closed"},
      {"ok\npress \"a\\n\"", 2, "a backslash in quotes must escape \" or \\"},
      {"press \"a\"b", 1, "a quoted text must end at a space"},
  };
  for (const auto& b : kBad) {
    auto bad = ui::parseScript(b.text);
    ASSERT_FALSE(bad) << b.text;
    EXPECT_EQ(bad.error().line, b.line) << b.text;
    EXPECT_EQ(bad.error().reason, b.reason) << b.text;
  }
  // 5006 bytes in one line, over the limit of 4096.
  EXPECT_FALSE(ui::parseScript("press " + std::string(5000, 'x')));
}

// Shows "Other items" two seconds after it appears.
struct Slow {
  // The task sets this through the copy of the view it captured, and body() still sees the change,
  // so copies of a State share their value once the view is on screen.
  ui::State<bool> loaded{false};
  ui::Environment environment{};
  auto properties() { return std::tie(loaded, environment); }
  ui::Node body() const {
    return ui::VStack(ui::Text(loaded.get() ? "Other items" : "Loading"), ui::Button("Done", [] {}))
        .task([self = *this]() -> asio::awaitable<void> {
          co_await dispatch::async_sleep(self.environment.clock(), 2s, asio::use_awaitable);
          self.loaded.set(true);
        });
  }
};

// The 5 s limit is not used up: the only timer is due at 2 s, the clock jumps there, the task sets
// `loaded`, and the wait finds its text. No real time has to pass.
TEST(ActionScript, WaitJumpsFromTimerToTimerOnAManualClock) {
  ScreenDriver screen(Slow{});
  std::ostringstream out;
  const auto start = screen.clock().now();
  auto ok = screen.runner().run("wait \"Other items\" 5\ndump\n", out);
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(screen.clock().now() - start, 2s) << "waited only until the timer that shows it";
  EXPECT_EQ(out.str(), "VStack\n  Text \"Other items\"\n  Button \"Done\"\n");

  // Starts at 2 s, where the first run left the clock. The press takes no clock time and the
  // failing wait uses its full 5 s, hence the 7 s below. The last press is not reached.
  auto failed = screen.runner().run("press Done\nwait Never 5\npress Done\n", out);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().line, 2);
  EXPECT_EQ(failed.error().reason, "Never did not appear within 5 seconds");
  EXPECT_EQ(screen.clock().now() - start, 7s);
  // The failure's dump can be compared with a new one because nothing has changed the screen
  // since.
  EXPECT_EQ(failed.error().message(), "line 2: Never did not appear within 5 seconds\n" + screen.dump());
}

TEST(ActionScript, WaitEachLetsEveryActionWaitForItsTarget) {
  struct Late {
    ui::State<bool> shown{false};
    ui::State<int> presses{0};
    ui::Environment environment{};
    auto properties() { return std::tie(shown, presses, environment); }
    ui::Node body() const {
      // An empty node holds the button's place for the first second, so a press without waiting
      // would find no element.
      return ui::VStack(shown.get() ? ui::Button("Continue", [this] { presses.set(presses.get() + 1); }) : ui::Node(),
                        ui::Text("presses " + std::to_string(presses.get())))
          .task([self = *this]() -> asio::awaitable<void> {
            co_await dispatch::async_sleep(self.environment.clock(), 1s, asio::use_awaitable);
            self.shown.set(true);
          });
    }
  };
  ScreenDriver screen(Late{});
  // A second runner over the driver's own display, context and clock, in order to set the option.
  // Its 3 s are more than the 1 s the button needs, so the script can do without a `wait` line.
  ui::ActionRunner runner(screen.display(), screen.context(), screen.clock(), {.waitEachSeconds = 3});
  std::ostringstream out;
  auto ok = runner.run("press Continue\n", out);
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_TRUE(screen.exists("presses 1"));
}

// Covers each stage that can refuse a line: the reader, the verb lookup, the argument count, the
// argument's form and the display itself.
TEST(ActionScript, ABadLineStopsTheRunWithItsReason) {
  ScreenDriver screen(Slow{});
  struct Case {
    const char* script;
    int line;
    const char* reason;
  };
  const Case kCases[] = {
      {"press Done\nfrobnicate\n", 2, "unknown action frobnicate"},
      {"press\n", 1, "press takes 1 argument, not 0"},
      {"press Nowhere\n", 1, "no element matches Nowhere"},
      {"type Done abc\n", 1, "Done is not a text field"},
      {"advance soon\n", 1, "not a number of seconds: soon"},
      {"dump everything\n", 1, "dump takes nothing or full"},
      {"press \"Done\n", 1, "the quoted text is not closed"},
  };
  // The cases share one screen, and no case moves the clock, so Slow stays in its loading state
  // throughout.
  for (const auto& c : kCases) {
    std::ostringstream out;
    auto result = screen.runner().run(c.script, out);
    ASSERT_FALSE(result) << c.script;
    EXPECT_EQ(result.error().line, c.line) << c.script;
    EXPECT_EQ(result.error().reason, c.reason) << c.script;
    // Holds for the parse error too, since run() takes the dump in both cases.
    EXPECT_EQ(result.error().dump, screen.dump()) << c.script;
  }
}

}  // namespace

namespace {

// A screen with many kinds of control, each bound to a state of its own, so that one dump shows
// what every action did.
struct Controls {
  // Owned by the test, which declares it before the screen so that it outlives the menu's actions.
  std::vector<std::string>* log;
  ui::State<std::string> text{""};
  ui::State<bool> on{false};
  ui::State<double> value{5};
  ui::State<int> choice{0};
  ui::State<int> tab{0};
  ui::State<ui::Date> date{ui::Date{}};
  auto properties() { return std::tie(text, on, value, choice, tab, date); }
  ui::Node body() const {
    // The menu actions capture this pointer by value and so do not depend on the view value that
    // built them.
    auto* out = log;
    return ui::VStack(
        ui::TextField("Field", text.binding()).identifier("field"), ui::Toggle("Switch", on.binding()),
        ui::Slider(value.binding(), 1, 10, ui::Text("Words")).identifier("slider"),
        ui::Picker<int>("Separator", choice.binding(), {{0, ui::Text("Hyphens")}, {1, ui::Text("Spaces")}}),
        ui::TabView<int>(tab.binding(), {{"Memorable", 0, [] { return ui::Text("memorable options"); }},
                                         {"Random", 1, [] { return ui::Text("random options"); }}})
            .identifier("tabs"),
        ui::Menu(ui::Text("Add more"), {ui::Button("Text", [out] { out->push_back("text"); }),
                                        ui::Button("Date", [out] { out->push_back("date"); }).disabled()}),
        ui::DatePicker("Date", date.binding()));
  }
};

// The time zone is fixed first, so that the date in the dump does not depend on the machine's
// setting.
TEST(ActionScript, EveryControlTakesItsAction) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  std::vector<std::string> log;
  ScreenDriver screen(Controls{&log});
  std::ostringstream out;
  // Goes through the controls in order, then dumps once. The slider is asked for 12 but ends at
  // 10, the top of its range, instead of failing. The picker and the tabs are set by their visible
  // titles, not by the tags 0 and 1.
  auto ok = screen.runner().run(
      "type #field \"a b\"\n"
      "toggle Switch\n"
      "setValue #slider 12\n"
      "setValue Separator Spaces\n"
      "setValue #tabs Random\n"
      "chooseMenuItem \"Add more\" Text\n"
      "setValue Date 2024-05-01\n"
      "dump\n",
      out);
  ASSERT_TRUE(ok) << ok.error().message();
  // `focused` is still on the text field because `type` focused it and none of the later actions
  // took the focus away.
  EXPECT_EQ(out.str(),
            "VStack\n"
            "  TextField \"Field\" #field focused value=\"a b\"\n"
            "  Toggle \"Switch\" on\n"
            "  Slider #slider value=10\n"
            "    Text \"Words\"\n"
            "  Picker \"Separator\" value=\"Spaces\"\n"
            "  TabView [\"Memorable\", \"Random\"] #tabs value=\"Random\"\n"
            "    Text \"random options\"\n"
            "  Menu \"Add more\"\n"
            "  DatePicker \"Date\" value=\"2024-05-01\"\n");
  // Exactly one entry: choosing an item runs that item's action and not its neighbour's.
  EXPECT_EQ(log, std::vector<std::string>{"text"});
  // Called on the display directly, to see the refusal without the runner's line number and dump
  // around it.
  auto refused = screen.display().chooseMenuItem("Add more", "Date");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "menu item Date is disabled");
  // All four are well-formed script lines, so the refusal has to come from perform(): text that is
  // no number, an option the picker lacks, a day February does not have, and the year 1012.
  for (const char* bad : {"setValue #slider many", "setValue Separator Commas", "setValue Date 2024-02-30",
                          "setValue Date 1012-05-01"}) {
    auto line = ui::parseScript(bad);
    EXPECT_FALSE(screen.runner().perform(line->front())) << bad;
  }
}

}  // namespace
