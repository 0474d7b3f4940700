// Drawing the laid-out `controls` window (120 x 40 cells, and the status line) into the in-memory
// grid, as the presenter draws each frame: evaluation and layout are done before the timed loop,
// colours are resolved on each draw. Against it, in the same run, a bare loop that writes the same
// cells (glyph, colours, attributes) into a blank grid from the runs the canvas recorded during a
// draw (its fills, glyph runs, backgrounds and attributes, in order).
// Goal: at most 2x. Reported apart: the time from one key to the redrawn grid (the key's turn:
// the selection's write, evaluation, layout and the draw).

#include <benchmark/benchmark.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/report.h"
#include "platform/ui/action_script.h"
#include "platform/ui/terminal/canvas.h"
#include "platform/ui/terminal/keys.h"
#include "platform/ui/terminal/painter.h"
#include "platform/ui/ui.h"
#include "tools/preview/controls.h"

namespace {

using namespace ui::terminal;

constexpr ui::Size kCanvas{120, 41};  // the window's 40 lines and the status line

struct Harness {
  asio::io_context io;
  dispatch::ManualClock clock;
  std::shared_ptr<appkit::NSWindow> window = std::make_shared<appkit::NSWindow>(preview::controls::kWindowSize);
  std::unique_ptr<ui::Display> display;
  std::unique_ptr<ui::ActionRunner> runner;
  std::unique_ptr<KeyMap> keys;
  Painter painter;
  GridCanvas grid{kCanvas};
  FrameOptions options{.depth = ColorDepth::direct, .unicode = true};

  Harness() {
    window->setContentViewController(std::make_shared<ui::NSHostingController>(
        preview::controls::screen({}, std::filesystem::path(KELTO_PREVIEW_CONTROLS_RESOURCES))));
    display = std::make_unique<ui::Display>(
        window, ui::Display::Options{io.get_executor(), &clock, foundation::UserDefaults::inMemory()});
    runner = std::make_unique<ui::ActionRunner>(*display, io, clock);
    keys = std::make_unique<KeyMap>(*display);
    runner->settle();
    if (!display->focus("#table")) std::abort();
    runner->settle();
  }
  ~Harness() {
    window->setContentViewController(nullptr);
    runner->settle();
  }
  void draw() { painter.draw(*display, keys.get(), grid, options); }
  // One key as the presenter takes it: handled, then the turn it made (the pass), then the draw.
  void key(bool down) {
    (void)keys->press(Key::named(down ? KeyCode::down : KeyCode::up));
    runner->settle();
    draw();
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

// Out of line, as the canvas does it: g++ writes a local cell back to the stack field by field for
// each copy otherwise, and stalls on it.
[[gnu::noinline]] void fillRow(Cell* row, int count, const Cell& blank) { std::fill_n(row, count, blank); }

// The bare work: what the draw wrote, run by run as the canvas recorded it, written into a blank
// grid cell by cell.
struct Bare {
  std::vector<CanvasRun> runs;
  std::vector<Cell> cells;
  int width;
  explicit Bare(Harness& h) : cells(static_cast<std::size_t>(kCanvas.width) * kCanvas.height), width(kCanvas.width) {
    h.grid.record(&runs);
    h.draw();
    h.grid.record(nullptr);
  }
  void write() {
    for (const auto& run : runs) {
      const ui::Rect& a = run.area;
      switch (run.kind) {
        case CanvasRun::Kind::fill: {
          const Cell blank{Glyph(" "), run.style};
          for (int y = a.y; y < a.bottom(); ++y) fillRow(&cells[static_cast<std::size_t>(y) * width + a.x], a.width, blank);
          break;
        }
        case CanvasRun::Kind::glyphs: {
          Cell* cell = &cells[static_cast<std::size_t>(a.y) * width + a.x];
          for (const auto& glyph : run.glyphs) {
            cell->glyph = glyph;
            cell->style = run.style;
            ++cell;
          }
          break;
        }
        case CanvasRun::Kind::background:
        case CanvasRun::Kind::attributes:
          for (int y = a.y; y < a.bottom(); ++y) {
            Cell* cell = &cells[static_cast<std::size_t>(y) * width + a.x];
            for (int x = 0; x < a.width; ++x) {
              if (run.kind == CanvasRun::Kind::background) {
                cell[x].style.bg = run.style.bg;
              } else {
                cell[x].style.attributes |= run.style.attributes;
              }
            }
          }
          break;
      }
    }
    benchmark::DoNotOptimize(cells.data());
  }
  bool matches(const GridCanvas& grid) const {
    for (int y = 0; y < grid.size().height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (!(cells[static_cast<std::size_t>(y) * width + x] == grid.at(x, y))) return false;
      }
    }
    return true;
  }
};

Bare& bare() {
  static Bare b(harness());
  return b;
}

void BM_DrawControlsWindow(benchmark::State& state) {
  auto& h = harness();
  for (auto _ : state) h.draw();
  state.counters["elements"] = static_cast<double>(h.display->layout().elements.size());
}
BENCHMARK(BM_DrawControlsWindow)->Unit(benchmark::kMicrosecond);

void BM_BareCellWrites(benchmark::State& state) {
  auto& b = bare();
  for (auto _ : state) b.write();
  state.counters["runs"] = static_cast<double>(b.runs.size());
}
BENCHMARK(BM_BareCellWrites)->Unit(benchmark::kMicrosecond);

void BM_KeyToRedrawnGrid(benchmark::State& state) {
  auto& h = harness();
  bool down = true;
  for (auto _ : state) {
    h.key(down);
    down = !down;
  }
}
BENCHMARK(BM_KeyToRedrawnGrid)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  auto& h = harness();
  Bare b(h);  // recorded off a draw of the window as it is now
  b.write();
  if (!b.matches(h.grid)) {
    std::fprintf(stderr, "the bare loop does not write the drawn grid\n");
    return 1;
  }
  constexpr int kCalls = 200, kRounds = 21;
  const auto times = benchsupport::alternate({[&] { for (int i = 0; i < kCalls; ++i) h.draw(); },
                                              [&] { for (int i = 0; i < kCalls; ++i) b.write(); }},
                                             kRounds, 3);
  const double ours = benchsupport::median(times[0]) / kCalls * 1e6;
  const double base = benchsupport::median(times[1]) / kCalls * 1e6;
  bool down = true;
  const auto keyTimes = benchsupport::alternate({[&] {
                                                  for (int i = 0; i < kCalls; ++i) {
                                                    h.key(down);
                                                    down = !down;
                                                  }
                                                }},
                                                kRounds, 3);
  std::printf("\nmedians of %d alternating rounds of %d calls (%zu runs, %d x %d cells)\n", kRounds, kCalls,
              b.runs.size(), kCanvas.width, kCanvas.height);
  std::printf("  draw the laid-out controls window: %8.1f us\n", ours);
  std::printf("  bare writes of the same cells:     %8.1f us\n", base);
  std::printf("  a key to the redrawn grid:         %8.1f us\n", benchsupport::median(keyTimes[0]) / kCalls * 1e6);
  benchsupport::report_ratio("drawing the controls window against the bare cell writes",
                             benchsupport::median(benchsupport::ratios(times[0], times[1])), 2.0);
  return 0;
}
