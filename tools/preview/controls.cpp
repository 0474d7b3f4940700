/*
 * Builds a preview screen that shows the UI layer's controls side by side, so that drawing and
 * input can be tried by hand or by a test. The registry receives a build function, which makes the
 * screen from a report callback, an optional resource folder and a disabled flag. Controls write
 * to the screen's state through bindings, while button actions mostly send a short text to the
 * callback. The sheet, popover and alert are opened by setting a flag in that state, and the table
 * sorts a copy of a fixed list of rows according to it.
 */
#include "tools/preview/controls.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"
#include "platform/ui/ui.h"

namespace preview::controls {
namespace {

struct Row {
  std::string id, item, created, note;
};

// The rows are built at the first call and shared after that. They are const because each caller
// gets the same vector; whoever wants another order has to copy it, as table() does.
std::shared_ptr<const std::vector<Row>> sampleRows() {
  static const auto rows = [] {
    static constexpr std::array<const char*, 8> kNames = {"Mail", "Shop", "Team wiki", "Bank", "Forum", "Cloud",
                                                          "Music", "Travel"};
    auto out = std::make_shared<std::vector<Row>>();
    // The values come from the index alone, so the list is the same in each run. Row 10 is
    // "row-010", "Team wiki 10" (50 % 8 = 2), created "2024-11-19" (1 + 70 % 12, 1 + 130 % 28),
    // with an empty note since 10 % 3 is 1. Days stop at 28, so each date exists in its month.
    for (int i = 0; i < 500; ++i) {
      char id[16], created[16];
      std::snprintf(id, sizeof id, "row-%03d", i);
      std::snprintf(created, sizeof created, "2024-%02d-%02d", 1 + (i * 7) % 12, 1 + (i * 13) % 28);
      out->push_back({id, std::string(kNames[(i * 5) % kNames.size()]) + " " + std::to_string(i), created,
                      i % 3 == 0 ? "shared" : ""});
    }
    return std::shared_ptr<const std::vector<Row>>(std::move(out));
  }();
  return rows;
}

// The logger is created on first use and deliberately not deleted, so it can still be used while
// other static objects are being destroyed at exit.
const oslog::Logger& log() {
  static const auto* logger = new oslog::Logger("preview", "controls");
  return *logger;
}

using Report = std::function<void(std::string)>;

struct SheetContent {
  Report report;
  ui::State<std::string> note{""};
  ui::Environment environment{};
  // std::tie gives references to the members themselves, not copies. The plain report callback is
  // not part of it.
  auto properties() { return std::tie(note, environment); }
  ui::Node body() const {
    return ui::VStack({.alignment = ui::HorizontalAlignment::leading},
                      ui::Text("A sheet").font(ui::Font::headline()),
                      ui::TextField("Sheet note", note.binding()).frame(ui::FrameOptions{.width = 240}),
                      ui::HStack(ui::Spacer(), ui::Button("Done", [env = environment, report = report] {
                        // The report goes out before the sheet is dismissed. The action holds its
                        // own copies of the environment and the callback, so it does not depend on
                        // this SheetContent object.
                        report("onClose(sheet)");
                        env.dismiss();
                      })))
        .padding();
  }
};

// An aggregate: screen() fills the first three members by position, so they must stay first and in
// this order. The state members after them start from the defaults given here.
struct Controls {
  Report report;
  std::optional<std::filesystem::path> resources;
  bool allDisabled = false;

  ui::State<std::string> name{""};
  ui::State<std::string> password{"hunter2"};
  ui::State<bool> remember{true};
  ui::State<bool> checkbox{false};
  ui::State<double> volume{40};
  ui::State<int> separator{0};
  ui::State<int> tab{0};
  // A fixed moment instead of the current time keeps the preview the same from day to day.
  ui::State<ui::Date> date{std::chrono::system_clock::from_time_t(1714564800)};  // 2024-05-01 12:00 UTC
  ui::State<bool> advanced{false};
  ui::State<bool> sheet{false};
  ui::State<bool> popover{false};
  ui::State<bool> alert{false};
  // Holds the id of the chosen row, not its position, so it does not depend on the sort order;
  // nullopt means no choice.
  ui::State<std::optional<std::string>> selection{};
  ui::State<std::vector<ui::KeyPathComparator<Row>>> sortOrder{};
  // Lists each State member of the struct; the three plain values set by screen() are left out.
  auto properties() {
    return std::tie(name, password, remember, checkbox, volume, separator, tab, date, advanced, sheet, popover, alert,
                    selection, sortOrder);
  }

  ui::Node texts() const {
    // Empty braces leave a run's attribute unset, so only the second run has its own colour and
    // only the third its own font.
    std::vector<ui::TextRun> runs = {{"Runs: ", {}, {}, {}},
                                     {"accent", ui::Color::accent(), {}, {}},
                                     {", bold", {}, ui::Font::body().bold(), {}}};
    return ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
                      ui::Text("Controls").font(ui::Font::title()),
                      ui::Text("One of each kind the layer draws").font(ui::Font::caption()),
                      ui::Text("Secondary text").foregroundStyle(ui::HierarchicalStyle::secondary),
                      ui::Text(std::move(runs)),
                      ui::HStack(ui::Text("Redacted:"), ui::Text("a secret").redacted()),
                      ui::Label("Settings", "gear"),
                      ui::HStack(ui::Image(ui::ImageResource("Logo", resources)),
                                 ui::Image(ui::ImageResource("Shield", resources)),
                                 ui::Image(ui::ImageResource("Missing", resources)), ui::Image("lock"),
                                 ui::Image(2, 2, nullptr),
                                 ui::ColorFill(ui::ColorResource("Swatch", resources))
                                     .frame(ui::FrameOptions{.width = 16, .height = 16})));
  }

  // The callback is copied into each action, so the buttons do not refer back to this object.
  // "Off" is disabled by itself, whatever allDisabled says.
  ui::Node buttons() const {
    return ui::HStack(
        ui::Button("Save", [r = report] { r("onSave"); }).identifier("save").help("Reports onSave"),
        ui::Button("Plain", [r = report] { r("onPlain"); }).buttonStyle(ui::ButtonStyle::plain),
        ui::Button("Go", [r = report] { r("onGo"); }).buttonStyle(ui::ButtonStyle::borderedProminent),
        ui::Button("Off", [] {}).disabled());
  }

  ui::Node fields() const {
    // One bullet for each grapheme, not each byte: "hunter2" gives seven, and an accented letter
    // of two bytes gives one. The field below is bound to a constant made of these bullets, so it
    // receives neither the password nor a way to change it.
    std::string bullets;
    for (std::size_t i = 0; i < ui::graphemeCount(password.get()); ++i) bullets += "\u2022";
    return ui::VStack(
        {.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
        ui::TextField("Name", name.binding()).identifier("name").help("Type a name: any text"),
        ui::TextField("Password", ui::Binding<std::string>::constant(bullets)).accessibilityLabel("Masked password"),
        ui::Toggle("Remember me", remember.binding()),
        ui::Toggle("Checkbox", checkbox.binding()).toggleStyle(ui::ToggleStyle::checkbox),
        ui::Slider(volume.binding(), 0, 100, ui::Text("Volume")).identifier("volume"),
        ui::Picker<int>("Separator", separator.binding(),
                        {{0, ui::Text("Hyphens")}, {1, ui::Text("Spaces")}, {2, ui::Text("Periods")}}),
        ui::DatePicker("Date", date.binding()),
        ui::Menu(ui::Text("Add more"),
                 {ui::Button("Text", [r = report] { r("onAdd(text)"); }), ui::Button("Date", [] {}).disabled(),
                  ui::Button("Hidden", [r = report] { r("onAdd(hidden)"); })}),
        ui::HStack(ui::ProgressView(), ui::ProgressView(0.4).frame(ui::FrameOptions{.width = 80})));
  }

  // The buttons only set a flag, and the modifier bound to that flag presents the content. Actions
  // that capture this use the state members, so this Controls object must outlive them; the sheet
  // and the alert's choices carry a copy of the callback instead.
  ui::Node presenters() const {
    auto r = report;
    return ui::HStack(
        ui::Button("Sheet", [this] { sheet.set(true); }).help("Opens a sheet").sheet(sheet.binding(), [r] { return ui::Node(SheetContent{r}); }),
        ui::Button("Popover", [this] { popover.set(true); })
            .help("Opens a popover")
            .popover(popover.binding(),
                     [this] {
                       // The popover is closed by clearing its flag directly, unlike the sheet,
                       // which goes through the environment's dismiss.
                       return ui::VStack(ui::Text("A popover"), ui::Button("Thanks", [this] { popover.set(false); }))
                           .padding(8);
                     }),
        ui::Button("Alert", [this] { alert.set(true); })
            .help("Opens an alert")
            .alert("Delete the item?", alert.binding(),
                   [r] {
                     // Both choices only report; no row leaves the table.
                     return std::vector<ui::AlertButton>{
                         {"Delete", ui::ButtonRole::destructive, [r] { r("onDelete"); }},
                         {"Cancel", ui::ButtonRole::cancel, [r] { r("onCancel"); }}};
                   },
                   [] { return std::optional<std::string>("It goes from every device."); }),
        ui::Button("Log", [] { log().info("A log line from the controls screen"); }).help("Writes a log line"));
  }

  // The tab numbers 0 and 1 are the values kept in tab. The toggle on the second tab writes to a
  // member of Controls, so its value is not held by the tab's content. The lazy stack gets a count
  // and two functions, one for the view and one for the identifier of a row, instead of finished
  // rows.
  ui::Node side() const {
    return ui::VStack(
        {.alignment = ui::HorizontalAlignment::leading},
        ui::TabView<int>(tab.binding(), {{"General", 0, [] { return ui::Text("General options"); }},
                                          {"Advanced", 1, [this] { return ui::Toggle("Expert mode", advanced.binding()); }}})
            .identifier("tabs"),
        ui::GroupBox(ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0}, ui::Text("A group box"),
                                ui::Text("with its content").font(ui::Font::caption()))),
        ui::ScrollView(ui::LazyVStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0}, 40,
                                      [](std::size_t i) { return ui::Text("Lazy row " + std::to_string(i)); },
                                      [](std::size_t i) { return std::to_string(i); }))
            .frame(ui::FrameOptions{.width = 160, .height = 96})
            .identifier("scroll"),
        ui::ZStack(ui::ColorFill(ui::SemanticColor::controlBackground), ui::Text("A ZStack"))
            .frame(ui::FrameOptions{.width = 160, .height = 16}),
        ui::Divider());
  }

  ui::Node table() const {
    auto rows = sampleRows();
    const auto order = sortOrder.get();
    // Without a sort order the shared rows are passed on as they are. Otherwise only the copy is
    // sorted, since the sample rows must keep their order for later calls.
    if (!order.empty()) {
      auto sorted = std::make_shared<std::vector<Row>>(*rows);
      // The first comparator that finds a difference decides. Created dates repeat every 84 rows,
      // so row-000 and row-084 are both "2024-01-01"; sorted by date alone they compare equal, and
      // the stable sort leaves row-000 first.
      std::stable_sort(sorted->begin(), sorted->end(), [&](const Row& a, const Row& b) {
        for (const auto& c : order) {
          auto r = c.compare(a, b);
          if (r != 0) return r < 0;
        }
        // Rows equal under each comparator must give false both ways round, as std::stable_sort
        // requires a strict ordering.
        return false;
      });
      rows = std::move(sorted);
    }
    // The rows are handed over already in order. The table gets the selection and the sort order
    // as bindings, and a changed order takes effect when this function runs again and reads
    // sortOrder.
    return ui::Table<Row>(
               rows, [](const Row& r) { return r.id; }, selection.binding(), sortOrder.binding(),
               {{.title = "Item", .comparator = ui::KeyPathComparator<Row>("item", &Row::item), .minWidth = 120,
                 .idealWidth = 160, .cell = [](const Row& r) { return ui::Text(r.item); }},
                {.title = "Created", .comparator = ui::KeyPathComparator<Row>("created", &Row::created),
                 .minWidth = 96, .idealWidth = 96, .cell = [](const Row& r) { return ui::Text(r.created); }},
                {.title = "Note", .minWidth = 56, .cell = [](const Row& r) { return ui::Text(r.note); }}})
        .identifier("table")
        .help("500 rows: Up/Down select, Left/Right and Enter sort, PageUp/PageDown scroll");
  }

  // The first two columns have fixed widths, 320 and 200, and the table may grow into what is
  // left. Disabling is applied to the outermost view so that it covers the three columns at once.
  ui::Node body() const {
    return ui::HStack({.alignment = ui::VerticalAlignment::top, .spacing = 16},
                      ui::VStack({.alignment = ui::HorizontalAlignment::leading}, texts(), ui::Divider(), buttons(),
                                 fields(), presenters())
                          .frame(ui::FrameOptions{.width = 320}),
                      side().frame(ui::FrameOptions{.width = 200}),
                      table().frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .maxHeight = ui::infinity}))
        .padding()
        .disabled(allDisabled);
  }
};

}  // namespace

ui::Node screen(std::function<void(std::string)> report, std::optional<std::filesystem::path> resources,
                bool disabled) {
  // An empty std::function throws when called, and the actions call report without checking, so a
  // missing callback is replaced by one that does nothing.
  if (!report) report = [](std::string) {};
  return ui::Node(Controls{std::move(report), std::move(resources), disabled});
}

std::optional<std::filesystem::path> resourceDirectory() {
  auto resources = foundation::Bundle::main().resourcePath();
  if (!resources) return std::nullopt;
  auto dir = *resources / "PreviewControls";
  // With an error code, is_directory returns false for a path that can't be examined instead of
  // throwing, so that case ends in nullopt like a folder that isn't there.
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return dir;
}

void registerPreviews(Registry& registry) {
  registry.add({.name = "controls",
                .summary = "one of each control the UI layer draws (the presenter's own check)",
                .samples = {"default", "disabled"},
                .size = kWindowSize,
                .build = [](const Context& context) {
                  // The resource folder is looked up at each build, not at registration. Only the
                  // sample name "disabled" switches the controls off; "default", or another name,
                  // leaves them on.
                  return screen(context.report, resourceDirectory(), context.sample == "disabled");
                }});
}

}  // namespace preview::controls
