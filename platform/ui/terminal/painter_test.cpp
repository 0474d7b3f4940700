#include <gtest/gtest.h>
#include "platform/ui/terminal/painter.h"
#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"
namespace {
std::string snap(ui::Node n, appkit::NSSize size) {
  ui::testing::ScreenDriver screen(std::move(n), {.size = size});
  ui::terminal::GridCanvas canvas(screen.display().windowCells());
  ui::terminal::Painter p;
  p.draw(screen.display(), nullptr, canvas, {.statusLine = false});
  return canvas.text();
}
TEST(Scratch, Buttons) {
  std::cout << snap(ui::HStack(ui::Button("Save", [] {}), ui::Button("Plain", [] {}).buttonStyle(ui::ButtonStyle::plain), ui::Button("Go", [] {})), {320, 32});
  std::cout << snap(ui::HStack(ui::Button("Save", [] {}), ui::Button("Go", [] {})), {320, 32});
  std::cout << snap(ui::HStack(ui::Button("Save", [] {})), {320, 32});
  std::cout << snap(ui::VStack(ui::HStack(ui::Button("Save", [] {}), ui::Button("Go", [] {}))).frame(ui::FrameOptions{.width=320}), {320, 32});
}
}
