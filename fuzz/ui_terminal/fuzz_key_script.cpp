// An action script of keys (and the layer's verbs) run through the key map on the controls screen,
// on a manual clock, then the window drawn at every colour depth on a canvas smaller than it.
#include <asio/io_context.hpp>

#include <cstdint>
#include <sstream>
#include <string_view>

#include "platform/log/logger.h"
#include "platform/ui/action_script.h"
#include "platform/ui/terminal/canvas.h"
#include "platform/ui/terminal/keys.h"
#include "platform/ui/terminal/painter.h"
#include "platform/ui/ui.h"
#include "tools/preview/controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* quiet = [] {
    auto sink = std::make_shared<oslog::CaptureSink>();
    oslog::set_sink(sink);
    return sink.get();
  }();
  quiet->clear();
  if (size > 1024) return 0;  // a turn a line: short scripts keep runs quick
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!ui::parseScript(text)) return 0;
  asio::io_context io;
  dispatch::ManualClock clock;
  auto window = std::make_shared<appkit::NSWindow>(preview::controls::kWindowSize);
  window->setContentViewController(std::make_shared<ui::NSHostingController>(
      preview::controls::screen({}, std::filesystem::path(KELTO_PREVIEW_CONTROLS_RESOURCES), size % 7 == 0)));
  {
    ui::Display display(window, {io.get_executor(), &clock, foundation::UserDefaults::inMemory()});
    ui::ActionRunner runner(display, io, clock);
    ui::terminal::KeyMap keys(display);
    keys.setOnQuit([] {});
    ui::terminal::addKeyVerb(runner, keys);
    std::ostringstream out;
    (void)runner.run(text, out);
    ui::terminal::Painter painter;
    ui::terminal::GridCanvas canvas({70, 25});
    for (auto depth : {ui::terminal::ColorDepth::direct, ui::terminal::ColorDepth::xterm256,
                       ui::terminal::ColorDepth::eight, ui::terminal::ColorDepth::none}) {
      (void)painter.draw(display, &keys, canvas, {.depth = depth, .unicode = depth != ui::terminal::ColorDepth::none});
    }
    window->setContentViewController(nullptr);
    runner.settle();
  }
  dispatch::run_ready(io);
  return 0;
}
