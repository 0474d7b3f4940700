/*
 * Drives a small counter view, reaching one button by identifier and then by title, and prints the
 * screen's dump before and after.
 */
#include <gtest/gtest.h>

#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

struct Counter {
  ui::State<int> count{0};
  ui::State<std::string> name{"x"};
  auto properties() { return std::tie(count, name); }
  ui::Node body() const {
    return ui::VStack(ui::Text("Count " + std::to_string(count.get())),
                      ui::Button("Add", [this] { count.set(count.get() + 1); }).identifier("add"),
                      ui::TextField("Name", name.binding()));
  }
};

TEST(Smoke, CounterWorks) {
  ui::testing::ScreenDriver screen(Counter{}, {.size = {400, 200}});
  std::cout << screen.dump(true);
  screen.press("#add");
  // The same button as "#add", so count goes 0, 1, 2.
  screen.press("Add");
  screen.type("Name", "héllo");
  std::cout << screen.dump();
}

}  // namespace
