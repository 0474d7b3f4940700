// A character typed into a search field that filters a 10,000-row table in a 770 x 500-point
// window: the keystroke as a turn of the main actor (the field's write, onChange, the model's
// filter and notification, evaluation, layout of the rows in view), against the bare work of the
// same result: the same substring filter over the 10,000 texts and copying the rows in view into
// a 96 x 31 character grid. Each side does a keystroke and its deletion per iteration, so the
// table goes from all rows to those with the character and back.

#include <benchmark/benchmark.h>

#include <asio/io_context.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/action_script.h"
#include "platform/ui/ui.h"

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 96, kLines = 31;

struct Row {
  std::string id, title, lower, created;
};

const std::vector<Row>& rows() {
  static const auto all = [] {
    std::vector<Row> out;
    out.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
      Row r;
      r.id = "share::item-" + std::to_string(i);
      r.title = "Login " + std::to_string(i * 7919 % 100000) + " at Example Shop";
      r.lower = r.title;
      std::transform(r.lower.begin(), r.lower.end(), r.lower.begin(), [](unsigned char c) { return std::tolower(c); });
      r.created = "2024-05-" + std::to_string(10 + i % 20);
      out.push_back(std::move(r));
    }
    return out;
  }();
  return all;
}

// The rows whose lower-cased title holds the lower-cased query.
std::vector<const Row*> filter(const std::string& query) {
  std::string q = query;
  std::transform(q.begin(), q.end(), q.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<const Row*> out;
  out.reserve(kRows);
  for (const auto& r : rows()) {
    if (r.lower.find(q) != std::string::npos) out.push_back(&r);
  }
  return out;
}

class ListModel : public ui::Observable {
 public:
  ui::Published<std::shared_ptr<const std::vector<const Row*>>> shown{
      this, std::make_shared<const std::vector<const Row*>>(filter(""))};
  void filterLogins(const std::string& query) { shown.set(std::make_shared<const std::vector<const Row*>>(filter(query))); }
};

struct SearchScreen {
  ui::State<std::shared_ptr<ListModel>> model{[] { return std::make_shared<ListModel>(); }};
  ui::State<std::string> query{""};
  ui::State<std::optional<std::string>> selected{};
  auto properties() { return std::tie(model, query, selected); }
  ui::Node body() const {
    return ui::VStack(
               {.spacing = 0},
               ui::TextField("Search", query.binding())
                   .identifier("search")
                   .onChange(query.get(), [m = model.get()](const std::string&, const std::string& now) { m->filterLogins(now); }),
               ui::Table<const Row*>(
                   model->shown.get(), [](const Row* r) { return r->id; }, selected.binding(), std::nullopt,
                   {{.title = "Item", .minWidth = 200, .idealWidth = 250, .maxWidth = 400,
                     .cell = [](const Row* r) { return ui::Text(r->title); }},
                    {.title = "Created at", .minWidth = 140, .maxWidth = 180,
                     .cell = [](const Row* r) { return ui::Text(r->created); }}})
                   .identifier("logins"))
        .frame(ui::FrameOptions{.width = 770, .height = 500});
  }
};

// The window, shown by a display on its own main actor and manual clock.
struct Harness {
  asio::io_context io;
  dispatch::ManualClock clock;
  std::shared_ptr<appkit::NSWindow> window = std::make_shared<appkit::NSWindow>(appkit::NSSize{770, 500});
  std::unique_ptr<ui::Display> display;
  std::unique_ptr<ui::ActionRunner> runner;

  Harness() {
    window->setContentViewController(std::make_shared<ui::NSHostingController>(SearchScreen{}));
    display = std::make_unique<ui::Display>(window, ui::Display::Options{io.get_executor(), &clock,
                                                                         foundation::UserDefaults::inMemory()});
    runner = std::make_unique<ui::ActionRunner>(*display, io, clock);
    runner->settle();
    if (!display->focusTextField("#search")) std::abort();
    runner->settle();
  }
  ~Harness() {
    window->setContentViewController(nullptr);
    runner->settle();
  }
  // One keystroke: a turn of its own, then everything it made ready.
  void key(bool type) {
    if (type) {
      (void)display->insertText("7");
    } else {
      (void)display->deleteBackward();
    }
    runner->settle();
  }
  std::size_t rowsInView() const {
    std::size_t n = 0;
    for (const auto& e : display->layout().elements) n += e.type == ui::ElementType::row ? 1 : 0;
    return n;
  }
};

Harness& harness() {
  static Harness h;
  return h;
}

using Grid = std::array<std::array<char, kColumns>, kLines>;

void copyRow(Grid& grid, int line, const Row& r) {
  auto put = [&](int x, int width, const std::string& text) {
    std::memcpy(&grid[line][x], text.data(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(width)));
  };
  put(0, 50, r.title);
  put(51, 23, r.created);
}

// The bare work of one keystroke: the filter and the rows in view copied into a grid.
void bareKeystroke(const std::string& query, Grid& grid) {
  auto shown = filter(query);
  for (auto& line : grid) line.fill(' ');
  std::memcpy(&grid[0][0], "Search", 6);
  std::memcpy(&grid[1][0], "Item", 4);
  std::memcpy(&grid[1][51], "Created at", 10);
  for (std::size_t i = 0; i < shown.size() && i + 2 < static_cast<std::size_t>(kLines); ++i) {
    copyRow(grid, static_cast<int>(i) + 2, *shown[i]);
  }
  benchmark::DoNotOptimize(grid.data());
}

void ours() {
  auto& h = harness();
  h.key(true);
  h.key(false);
}

void bare() {
  static Grid grid;
  bareKeystroke("7", grid);
  bareKeystroke("", grid);
}

void BM_KeystrokeFilteringTheTable(benchmark::State& state) {
  for (auto _ : state) ours();
  state.counters["rows_in_view"] = static_cast<double>(harness().rowsInView());
}
BENCHMARK(BM_KeystrokeFilteringTheTable)->Unit(benchmark::kMicrosecond);

void BM_BareFilterAndGridCopy(benchmark::State& state) {
  for (auto _ : state) bare();
}
BENCHMARK(BM_BareFilterAndGridCopy)->Unit(benchmark::kMicrosecond);

void BM_UnchangedTreeEvaluatedAndLaidOut(benchmark::State& state) {
  auto& h = harness();
  for (auto _ : state) h.display->displayNow();
}
BENCHMARK(BM_UnchangedTreeEvaluatedAndLaidOut)->Unit(benchmark::kMicrosecond);

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The goal: both sides timed in alternating passes, medians of the passes.
  constexpr int kIterations = 200, kPasses = 25, kWarmUp = 5;
  auto time_us = [](auto&& work) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) work();
    // Two keystrokes an iteration: per keystroke.
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kIterations / 2;
  };
  std::vector<double> a, b, r;
  for (int pass = 0; pass < kPasses; ++pass) {
    const double x = time_us(ours), y = time_us(bare);
    if (pass < kWarmUp) continue;
    a.push_back(x);
    b.push_back(y);
    r.push_back(x / y);
  }
  std::printf("\nper keystroke, median of %d alternating passes of %d keystroke pairs (%zu rows in view)\n",
              kPasses - kWarmUp, kIterations, harness().rowsInView());
  std::printf("  keystroke filtering the table: %8.1f us\n", median(a));
  std::printf("  bare filter and grid copy:     %8.1f us\n", median(b));
  std::printf("  ratio %.2f (goal <= 2)\n", median(r));
  if (std::getenv("KELTO_BENCH_UI_SPLIT")) {
    auto& h = harness();
    double filterTime = 0, passTime = 0;
    for (int i = 0; i < 400; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      auto v = filter(i % 2 ? "7" : "");
      benchmark::DoNotOptimize(v.data());
      auto t1 = std::chrono::steady_clock::now();
      h.display->displayNow();
      auto t2 = std::chrono::steady_clock::now();
      filterTime += std::chrono::duration<double, std::micro>(t1 - t0).count();
      passTime += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    std::printf("  split: filter %.1f us, unchanged pass %.1f us\n", filterTime / 400, passTime / 400);
  }
  return 0;
}
