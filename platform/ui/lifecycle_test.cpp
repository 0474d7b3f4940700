// onChange, tasks and geometry reports: when they run, in which order, and what they meet.
#include <gtest/gtest.h>

#include <asio/use_awaitable.hpp>

#include <system_error>

#include "platform/dispatch/clock.h"
#include "platform/log/logger.h"
#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

using namespace std::chrono_literals;
using ui::testing::ScreenDriver;

struct Watcher {
  std::vector<std::string>* log;
  ui::State<int> a{0};
  ui::State<int> b{0};
  auto properties() { return std::tie(a, b); }
  ui::Node body() const {
    auto* out = log;
    auto note = [out](std::string name) {
      return [out, name](int old, int now) { out->push_back(name + " " + std::to_string(old) + "->" + std::to_string(now)); };
    };
    return ui::VStack(ui::Text("a").onChange(a.get(), note("a")),
                      ui::Text("b").onChange(b.get(), note("b")),
                      ui::Button("Inc", [this] { a.set(a.get() + 1); }),
                      ui::Button("Twice", [this] { a.set(a.get() + 1), a.set(a.get() + 1); }),
                      ui::Button("Both", [this] { b.set(b.get() + 1), a.set(a.get() + 1); }),
                      ui::Button("Same", [this] { a.set(a.get()); }));
  }
};

// The steps share one screen, so the values carry on: a is 1 after Inc, stays there for Same, goes
// to 3 with Twice, whose two writes fall before the next evaluation, and to 4 with Both.
TEST(OnChange, ComparesWithThePreviousEvaluationAndRunsInTreeOrder) {
  std::vector<std::string> log;
  ScreenDriver screen(Watcher{&log});
  EXPECT_TRUE(log.empty()) << "never at first appearance";
  struct Step {
    const char* press;
    std::vector<std::string> calls;
  };
  const Step kSteps[] = {
      {"Inc", {"a 0->1"}},
      {"Same", {}},
      {"Twice", {"a 1->3"}},  // once per change of the evaluated value
      {"Both", {"a 3->4", "b 0->1"}},  // tree order, whatever order the writes came in
  };
  for (const auto& step : kSteps) {
    log.clear();
    screen.press(step.press);
    EXPECT_EQ(log, step.calls) << step.press;
  }
}

// The callback writes a value that differs from the one it was told of, so the chain 1, 2, 3 and
// on never settles by itself.
struct Looper {
  ui::State<int> n{0};
  auto properties() { return std::tie(n); }
  ui::Node body() const {
    return ui::VStack(ui::Text(std::to_string(n.get())).onChange(n.get(), [this](int, int now) { n.set(now + 1); }),
                      ui::Button("Start", [this] { n.set(1); }));
  }
};

TEST(OnChange, AnEndlessChainStopsAfter64EvaluationsWithALoggedError) {
  oslog::ScopedCapture capture;
  ScreenDriver screen(Looper{});
  // The count is taken after the first appearance, so that the difference holds just the
  // evaluations caused by the press.
  const auto before = screen.controller().graph().evaluations(typeid(Looper));
  screen.press("Start");
  EXPECT_EQ(screen.controller().graph().evaluations(typeid(Looper)) - before, 64u);
  // The pass logs once when it gives up, not once a round.
  ASSERT_EQ(capture.sink().entries().size(), 1u);
  EXPECT_NE(capture.sink().entries()[0].message.find("Looper"), std::string::npos) << capture.sink().entries()[0].message;
}

struct Sleeper {
  std::vector<std::string>* log;
  ui::Binding<int> reported;
  ui::State<int> phase{0};
  ui::Environment environment{};
  auto properties() { return std::tie(phase, environment); }
  ui::Node body() const {
    // The closures take a copy of the view because the coroutines go on after the evaluation that
    // made them; the copied state and binding still lead to the same storage.
    return ui::VStack(
        ui::Text("sleeper").task([self = *this]() -> asio::awaitable<void> {
          try {
            // A cancelled sleep ends with an exception here, so both outcomes reach the writes
            // after the handler.
            co_await dispatch::async_sleep(self.environment.clock(), 2s, asio::use_awaitable);
            self.log->push_back("woke");
          } catch (const std::system_error&) {
            self.log->push_back("cancelled");
          }
          // Written after waking, also after a cancellation: the place's storage still lives.
          self.phase.set(self.phase.get() + 1);
          // Goes to the host's state, which stays in the tree when the sleeper is hidden, so the
          // test can read the result on the screen.
          self.reported.set(self.phase.get());
        }),
        ui::Button("Start unbound", [self = *this] {
          // Started on the executor and not tied to a place in the tree, so hiding the view does
          // not cancel it.
          ui::Task(self.environment.executor(), [self]() -> asio::awaitable<void> {
            co_await dispatch::async_sleep(self.environment.clock(), 2s, asio::use_awaitable);
            self.log->push_back("unbound woke");
          });
        }));
  }
};

struct SleeperHost {
  std::vector<std::string>* log;
  ui::State<bool> shown{true};
  ui::State<int> reported{0};
  auto properties() { return std::tie(shown, reported); }
  ui::Node body() const {
    // An empty node takes the sleeper's place when hidden, which makes the sleeper disappear and
    // its task be cancelled.
    return ui::VStack(shown.get() ? ui::Node(Sleeper{log, reported.binding()}) : ui::Node(),
                      ui::Text("reported " + std::to_string(reported.get())),
                      ui::Button("Hide", [this] { shown.set(false); }));
  }
};

// In the first case the clock reaches 2s, the length of the sleep, and the task wakes; in the
// second Hide comes at 1s, halfway through. Either way phase goes from 0 to 1 and the host shows
// "reported 1".
TEST(Task, StartsOnAppearanceAndIsCancelledOnDisappearance) {
  struct Case {
    const char* name;
    bool hideFirst;
    std::vector<std::string> log;
  };
  const Case kCases[] = {
      {"runs to its end", false, {"woke"}},
      {"cancelled in its sleep, still writes", true, {"cancelled"}},
  };
  for (const auto& c : kCases) {
    std::vector<std::string> log;
    ScreenDriver screen(SleeperHost{&log});
    EXPECT_EQ(screen.controller().graph().runningTasks(), 1u) << c.name;
    screen.advance(1s);
    if (c.hideFirst) screen.press("Hide");
    screen.advance(1s);
    EXPECT_EQ(log, c.log) << c.name;
    EXPECT_TRUE(screen.exists("reported 1")) << c.name << "\n" << screen.dump();
    // A cancelled sleep must not leave its timer behind in the clock.
    EXPECT_EQ(screen.clock().pendingCount(), 0u) << c.name;
  }
}

TEST(Task, AnUnboundTaskRunsOnWhenItsViewGoes) {
  std::vector<std::string> log;
  ScreenDriver screen(SleeperHost{&log});
  screen.press("Start unbound");
  screen.press("Hide");
  screen.advance(2s);
  // "cancelled" comes from the bound task at Hide; the unbound one sleeps its whole 2s.
  EXPECT_EQ(log, (std::vector<std::string>{"cancelled", "unbound woke"}));
}

TEST(Task, StartsAgainWhenTheViewComesBack) {
  struct Toggler {
    int* starts;
    ui::State<bool> shown{true};
    auto properties() { return std::tie(shown); }
    ui::Node body() const {
      auto* n = starts;
      return ui::VStack(shown.get() ? ui::Text("t").task([n]() -> asio::awaitable<void> {
        ++*n;
        // Makes the lambda a coroutine; without a co_ keyword in its body it would be a plain
        // function that returns no awaitable.
        co_return;
      })
                                    : ui::Node(),
                        ui::Button("Flip", [this] { shown.set(!shown.get()); }));
    }
  };
  int starts = 0;
  ScreenDriver screen(Toggler{&starts});
  EXPECT_EQ(starts, 1);
  screen.press("Flip");
  screen.press("Flip");
  EXPECT_EQ(starts, 2);
}

struct Grower {
  std::vector<double>* heights;
  ui::State<std::string> text{"short"};
  auto properties() { return std::tie(text); }
  ui::Node body() const {
    auto* out = heights;
    return ui::VStack(ui::Text(text.get()).onGeometryChange([out](double h) { out->push_back(h); }),
                      ui::Button("Long", [this] { text.set("a rather long text that needs lines of its own"); }),
                      ui::Button("Other", [this] { text.set("other"); }));
  }
};

TEST(Geometry, ReportsTheLaidOutHeightWhenItChanges) {
  std::vector<double> heights;
  ScreenDriver screen(Grower{&heights}, {.size = {160, 300}});  // 20 columns
  // The first layout counts as a change, unlike the first evaluation for onChange.
  EXPECT_EQ(heights, std::vector<double>{16});
  screen.press("Other");  // same height: nothing
  EXPECT_EQ(heights, std::vector<double>{16});
  screen.press("Long");
  // The 46 characters need three lines at 20 columns, each 16 high, which makes 48.
  EXPECT_EQ(heights, (std::vector<double>{16, 48}));
}

}  // namespace
