// An action script run against a screen with one control of each kind, on a manual clock.
#include <asio/io_context.hpp>

#include <cstdint>
#include <sstream>
#include <string_view>

#include "platform/log/logger.h"
#include "platform/ui/action_script.h"
#include "platform/ui/ui.h"

namespace {

// The id and the title differ on purpose: the table selects by `id`, while its one column sorts
// and shows `title`.
struct Row {
  std::string id, title;
};

// The screen under test, with its states as fields so that a script's changes outlast any one
// body() result. The button actions built in body() capture `this`, so a node tree must not be
// used after the fixture it came from is gone.
struct Fixture {
  ui::State<std::string> text{""};
  ui::State<bool> on{false};
  ui::State<double> value{5};
  ui::State<int> choice{0};
  ui::State<int> tab{0};
  ui::State<ui::Date> date{ui::Date{}};
  ui::State<bool> sheet{false};
  ui::State<bool> alert{false};
  ui::State<std::optional<std::string>> selected{};
  ui::State<std::vector<ui::KeyPathComparator<Row>>> sort{};
  ui::FocusState<bool> focused{};
  // std::tie yields references, so whoever walks this tuple reaches the fixture's own states and
  // not copies. It names all eleven fields; a state added above needs a place here too.
  auto properties() { return std::tie(text, on, value, choice, tab, date, sheet, alert, selected, sort, focused); }
  ui::Node body() const {
    std::vector<Row> rows;
    // Gives r0 "Row 0" up to r19 "Row 19". The ids are distinct, so a selected id names one row.
    for (int i = 0; i < 20; ++i) rows.push_back({"r" + std::to_string(i), "Row " + std::to_string(i)});
    return ui::VStack(
        ui::TextField("Field", text.binding()).identifier("field").focused(focused.binding()),
        ui::Toggle("Switch", on.binding()),
        ui::Slider(value.binding(), 1, 10, ui::Text("Words")).identifier("slider"),
        ui::Picker<int>("Separator", choice.binding(), {{0, ui::Text("Hyphens")}, {1, ui::Text("Spaces")}}),
        ui::TabView<int>(tab.binding(), {{"Memorable", 0, [] { return ui::Text("m"); }},
                                         {"Random", 1, [] { return ui::Text("r"); }}}),
        ui::Menu(ui::Text("Add more"), {ui::Button("Text", [] {}), ui::Button("Date", [] {})}),
        ui::DatePicker("Date", date.binding()),
        ui::Table<Row>(rows, [](const Row& r) { return r.id; }, selected.binding(), sort.binding(),
                       {{.title = "Item", .comparator = ui::KeyPathComparator<Row>("title", &Row::title),
                         .cell = [](const Row& r) { return ui::Text(r.title); }}})
            .identifier("table"),
        ui::Button("Sheet", [this] { sheet.set(true); }).sheet(sheet.binding(), [] {
          // Content and id both come from the index: entry 7 is the button "Item 7" with id "7",
          // and the last of the fifty is "Item 49".
          return ui::ScrollView(ui::LazyVStack({}, 50, [](std::size_t i) { return ui::Button("Item " + std::to_string(i), [] {}); },
                                               [](std::size_t i) { return std::to_string(i); }));
        }),
        ui::Button("Alert", [this] { alert.set(true); }).alert("Sure?", alert.binding(), [] {
          return std::vector<ui::AlertButton>{{"Cancel", ui::ButtonRole::cancel, {}}};
        }));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The initializer runs once, on the first input, and later inputs reuse the same sink. The raw
  // pointer does not own it, so it relies on the logger keeping the shared_ptr.
  static auto* quiet = [] {
    auto sink = std::make_shared<oslog::CaptureSink>();
    oslog::set_sink(sink);
    return sink.get();
  }();
  // One process runs many inputs, so without this the captured log would carry over from one to
  // the next.
  quiet->clear();
  // Every typed grapheme is a turn of its own: keep scripts short so runs stay quick.
  if (size > 1024) return 0;
  auto lines = ui::parseScript(std::string_view(reinterpret_cast<const char*>(data), size));
  // A second limit beside the byte count: a script of 65 short lines fits in 1024 bytes but is
  // dropped here.
  if (!lines || lines->size() > 64) return 0;
  asio::io_context io;
  dispatch::ManualClock clock;
  auto window = std::make_shared<appkit::NSWindow>(appkit::NSSize{770, 500});
  window->setContentViewController(std::make_shared<ui::NSHostingController>(Fixture{}));
  {
    // The inner block destroys the runner and then the display before the last run of `io`, while
    // the window, clock and context they refer to are still alive.
    ui::Display display(window, {io.get_executor(), &clock, foundation::UserDefaults::inMemory()});
    ui::ActionRunner runner(display, io, clock);
    std::ostringstream out;
    (void)runner.run(*lines, out);
    // The content is taken out while the display and runner still exist, so settle() works through
    // the turns that follow its removal.
    window->setContentViewController(nullptr);
    runner.settle();
  }
  // Handlers still ready on `io` run now, before the window, clock and context are destroyed.
  dispatch::run_ready(io);
  return 0;
}
