// The key map, driven through the driver's `key` as the presenter drives it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "platform/ui/terminal/keys.h"
#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

using ui::testing::ScreenDriver;
using ui::terminal::KeyCode;

// What holds the focus, by the name a person reads: a field's title, a table's #identifier, a
// control's text.
std::string focused(ScreenDriver& screen) {
  // The focus is an index into the elements of the current layout, so index and layout are read
  // together after the run; an index kept from an earlier layout could point at another element.
  screen.run();
  auto index = screen.display().focusedElement();
  if (!index) return "(none)";
  const auto& e = screen.display().layout().elements[*index];
  // The payload is a variant, and std::get throws if it holds another type, so the kind is tested
  // before each access.
  if (e.kind == ui::Kind::textField) return std::get<ui::TextFieldData>(*e.node->payload).title;
  // The "#" form is the one find and setValue take too, as in "#rows" and "#s", so a name seen
  // here can be used as a target.
  if (e.kind == ui::Kind::table) return "#" + e.node->modifiers->identifier;
  if (e.kind == ui::Kind::picker) return std::get<ui::PickerData>(*e.node->payload).title;
  // Buttons and toggles end here: "Go", "Remember" and "Open sheet" are their own texts.
  return e.text;
}

// A plain substring test, so an expected fragment must match the dump's spacing and quoting
// exactly, including the word "focused" between a control's name and its value.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Row {
  std::string id, item, created;
};

// Ids count up while item titles count down, so an id and a title with the same number are not the
// same row: rows(3) gives r0 "Item 3", r1 "Item 2", r2 "Item 1". The day runs from 1 to 9 and
// starts over, which keeps every date two digits wide and valid for any n.
std::vector<Row> rows(int n) {
  std::vector<Row> out;
  for (int i = 0; i < n; ++i) out.push_back({"r" + std::to_string(i), "Item " + std::to_string(n - i), "2024-01-0" + std::to_string(1 + i % 9)});
  return out;
}

// Mixes the controls Tab should stop at with two kinds it should pass over: a disabled button
// between two enabled controls, and buttons drawn as the cells of a table.
struct Form {
  ui::State<std::string> name{""};
  ui::State<bool> remember{false};
  ui::State<bool> sheet{false};
  ui::State<std::optional<std::string>> selection{};
  ui::State<std::string> inSheet{""};
  // Each State member of the view is listed here, as in the other views below; a new one belongs
  // in the tie as well.
  auto properties() { return std::tie(name, remember, sheet, selection, inSheet); }
  ui::Node body() const {
    return ui::VStack(
        ui::HStack(ui::TextField("Name", name.binding()), ui::Button("Disabled", [] {}).disabled(), ui::Button("Go", [] {})),
        ui::Toggle("Remember", remember.binding()),
        ui::Table<Row>(rows(3), [](const Row& r) { return r.id; }, selection.binding(), std::nullopt,
                       {{.title = "Item", .cell = [](const Row& r) { return ui::Button(r.item, [] {}); }}})
            .identifier("rows")
            .frame(ui::FrameOptions{.height = 80}),
        ui::Button("Open sheet", [this] { sheet.set(true); }).sheet(sheet.binding(), [this] {
          // Close sets the same state that presents the sheet, so the sheet can go away from
          // inside without a key map dismissal.
          return ui::VStack(ui::TextField("In sheet", inSheet.binding()), ui::Button("Close", [this] { sheet.set(false); }));
        }));
  }
};

TEST(KeyMap, TabMovesThroughTheEnabledControlsOfTheTopLayerInReadingOrder) {
  ScreenDriver screen(Form{});
  std::vector<std::string> seen;
  // Six presses for five stops: the sixth shows that the order wraps from the last control to the
  // first.
  for (int i = 0; i < 6; ++i) {
    screen.key("Tab");
    seen.push_back(focused(screen));
  }
  // Not the disabled button, not the buttons inside the table's rows; around again at the end.
  EXPECT_EQ(seen, (std::vector<std::string>{"Name", "Go", "Remember", "#rows", "Open sheet", "Name"}));
  // The focus is on the first control at this point, so one step back must wrap to the last.
  screen.key("Shift-Tab");
  EXPECT_EQ(focused(screen), "Open sheet");

  // Works because Shift-Tab has just left the focus on "Open sheet"; Enter presses whatever holds
  // the focus.
  screen.key("Enter");
  ASSERT_TRUE(screen.exists("In sheet")) << screen.dump();
  seen.clear();
  // Three presses for two controls, so the wrap is seen to stay within the sheet and not reach the
  // form beneath.
  for (int i = 0; i < 3; ++i) {
    screen.key("Tab");
    seen.push_back(focused(screen));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"In sheet", "Close", "In sheet"})) << "the sheet's controls only";
}

struct Switches {
  // Not owned: the test's vector must outlive the screen, which is why each test declares its log
  // before the ScreenDriver.
  std::vector<std::string>* log;
  ui::State<bool> on{false};
  ui::State<std::string> note{""};
  ui::State<std::string> lines{""};
  ui::State<int> separator{0};
  auto properties() { return std::tie(on, note, lines, separator); }
  ui::Node body() const {
    // The button actions capture this copy of the pointer by value, so they do not refer back to
    // the view object.
    auto* out = log;
    return ui::VStack(
        ui::Button("Save", [out] { out->push_back("save"); }), ui::Toggle("Remember", on.binding()),
        ui::TextField("Note", note.binding()), ui::TextField("Body", lines.binding()).lineLimit(std::nullopt),
        ui::Picker<int>("Separator", separator.binding(),
                        {{0, ui::Text("Hyphens")}, {1, ui::Text("Spaces")}, {2, ui::Text("Periods")}}),
        ui::Menu(ui::Text("Add more"), {ui::Button("Text", [out] { out->push_back("text"); }),
                                        ui::Button("Date", [out] { out->push_back("date"); }).disabled(),
                                        ui::Button("Hidden", [out] { out->push_back("hidden"); })}));
  }
};

TEST(KeyMap, EnterAndSpaceActOnTheFocusedControlOnly) {
  std::vector<std::string> log;
  ScreenDriver screen(Switches{&log});
  screen.key("Enter");  // nothing has the focus: there is no default button
  EXPECT_TRUE(log.empty());

  screen.key("Tab");
  screen.key("Enter");
  screen.key("Space");
  // One entry for Enter and one for Space; the Enter sent before anything had the focus added
  // none.
  EXPECT_EQ(log, (std::vector<std::string>{"save", "save"}));

  screen.key("Tab");
  screen.key("Enter");
  EXPECT_TRUE(contains(screen.dump(), "Toggle \"Remember\" focused on"));
  screen.key("Space");
  EXPECT_TRUE(contains(screen.dump(), "Toggle \"Remember\" focused off"));

  screen.key("Tab");  // a one-line field: Space types, Enter does nothing
  screen.key("Space");
  screen.key("Enter");
  // The value is exactly one space: Space went in as text, and Enter neither added a line break
  // nor pressed another control.
  EXPECT_TRUE(contains(screen.dump(), "TextField \"Note\" focused value=\" \"")) << screen.dump();
  screen.key("Tab");  // a multi-line field: Enter breaks the line
  screen.key("a");
  screen.key("Enter");
  screen.key("b");
  // The dump writes a line break as a backslash and an n, hence the doubled backslash in the
  // expected text.
  EXPECT_TRUE(contains(screen.dump(), "TextField \"Body\" focused value=\"a\\nb\"")) << screen.dump();

  screen.key("Tab");  // a picker opens; Up/Down move; Enter chooses
  screen.key("Enter");
  ASSERT_TRUE(screen.keys().popup());
  EXPECT_EQ(screen.keys().popup()->highlighted, 0u) << "opens on the chosen item";
  screen.key("Down");
  screen.key("Down");
  screen.key("Down");  // stays on the last
  // The highlight goes 0, 1, 2, stays at 2, then back to 1, so Enter picks "Spaces". Had the third
  // Down wrapped to 0, the Up would not end on 1.
  screen.key("Up");
  screen.key("Enter");
  EXPECT_FALSE(screen.keys().popup());
  EXPECT_TRUE(contains(screen.dump(), "Picker \"Separator\" focused value=\"Spaces\"")) << screen.dump();

  screen.key("Tab");  // a menu: Down skips the disabled item
  screen.key("Space");
  // Item 1, "Date", is disabled, so the highlight goes from 0 straight to 2.
  screen.key("Down");
  EXPECT_EQ(screen.keys().popup()->highlighted, 2u);
  // The first Enter chooses "Hidden" and closes the menu. The focus stays on the menu control, so
  // the second Enter opens it again, and Escape then closes it. A single "hidden" in the log
  // proves that the second Enter chose nothing.
  screen.key("Enter");
  screen.key("Enter");
  screen.key("Escape");  // closes the menu, chooses nothing
  EXPECT_EQ(log, (std::vector<std::string>{"save", "save", "hidden"}));
}

// A table whose selection binding counts its writes, so a test can tell a key that changed nothing
// from one that wrote the same value again.
struct Listing {
  int* writes;
  int count;
  ui::State<std::optional<std::string>> selection{};
  auto properties() { return std::tie(selection); }
  ui::Node body() const {
    auto state = selection.binding();
    int* w = writes;
    // Reads pass straight through to the state; writes are counted first and then forwarded, so
    // the table behaves as if bound to the state directly.
    ui::Binding<std::optional<std::string>> counted([state] { return state.get(); },
                                                    [state, w](std::optional<std::string> v) {
                                                      ++*w;
                                                      state.set(std::move(v));
                                                    });
    return ui::Table<Row>(rows(count), [](const Row& r) { return r.id; }, counted, std::nullopt,
                          {{.title = "Item", .cell = [](const Row& r) { return ui::Text(r.item); }}})
        .identifier("rows");
  }
};

TEST(KeyMap, UpAndDownMoveTheSelectionByOneRowWithOneWriteEach) {
  int writes = 0;
  ScreenDriver screen(Listing{&writes, 40}, {.size = {400, 160}});  // 10 lines: 9 rows in view
  screen.key("Tab");
  screen.key("Up");  // nothing selected: Up starts from the last row
  EXPECT_TRUE(contains(screen.dump(), "selection=\"r39\"")) << screen.dump();
  screen.key("Down");  // at the end: stays, writes nothing
  EXPECT_EQ(writes, 1);
  // From r39, 39 steps reach r0. With the one write that selected r39, that makes 40.
  for (int i = 0; i < 39; ++i) screen.key("Up");
  EXPECT_EQ(writes, 40);
  EXPECT_TRUE(contains(screen.dump(), "Row \"r0\" selected")) << "kept in view\n" << screen.dump();
  // The selection is already at r0, so this Up must not write; the Down after it moves to r1 as
  // write 41.
  screen.key("Up");
  EXPECT_EQ(writes, 40);
  screen.key("Down");
  EXPECT_EQ(writes, 41);

  // A click on a row makes the same single write.
  const auto* row = screen.find("Item 38");
  ASSERT_TRUE(row);
  // The element's bounds are in window cells, the unit Click expects, and x, y is the top left
  // cell of the row's text.
  screen.key("Click:" + std::to_string(row->bounds.x) + "," + std::to_string(row->bounds.y));
  EXPECT_EQ(writes, 42);
  EXPECT_TRUE(contains(screen.dump(), "Row \"r2\" selected")) << screen.dump();
}

struct OneSlider {
  double lower, upper, start;
  std::optional<double> step;
  // Starts at 0 whatever the case says; the test writes the case's start value through setValue
  // before it sends a key.
  ui::State<double> value{0};
  auto properties() { return std::tie(value); }
  ui::Node body() const { return ui::Slider(value.binding(), lower, upper, ui::Text("Length"), step).identifier("s"); }
};

TEST(KeyMap, SliderSteps) {
  struct Case {
    double lower, upper, start;
    std::optional<double> step;
    const char* key;
    double expected;
  };
  // Without a step a key moves by a share of the range: -10..10 spans 20, so 1 % is 0.2. With a
  // step the move lands on the grid: 4..64 spans 60, so Right asks for 0.6 and moves 1, and PageUp
  // moves 6. In 0..1 with step 0.25, 1 % is only 0.01, yet Right still moves a whole step, from
  // 0.5 to 0.75.
  const Case kCases[] = {
      {0, 100, 50, {}, "Right", 51},      {0, 100, 50, {}, "Left", 49},     {0, 100, 50, {}, "PageUp", 60},
      {0, 100, 50, {}, "PageDown", 40},   {0, 100, 50, {}, "Home", 0},      {0, 100, 50, {}, "End", 100},
      {0, 100, 99.5, {}, "Right", 100},   {0, 100, 0.5, {}, "PageDown", 0},  // clamped to the ends
      {4, 64, 10, 1.0, "Right", 11},      {4, 64, 10, 1.0, "PageUp", 16},   // 0.6 and 6 on the step's grid
      {0, 1, 0.5, 0.25, "Right", 0.75},   {0, 1, 0.5, 0.25, "Left", 0.25},  // at least one step
      {-10, 10, 0, {}, "Right", 0.2},
  };
  for (const auto& c : kCases) {
    // A new screen for each case, so neither the value nor the focus carries over from the one
    // before.
    ScreenDriver screen(OneSlider{c.lower, c.upper, c.start, c.step});
    ASSERT_TRUE(screen.setValue("#s", std::to_string(c.start)));
    screen.key("Tab");
    screen.key(c.key);
    const auto* slider = screen.find("#s");
    ASSERT_TRUE(slider && slider->value);
    // The comparison allows a few units of rounding in the last place, which sums such as 0 plus 1
    // % of a range may need.
    EXPECT_DOUBLE_EQ(*slider->value, c.expected) << c.lower << ".." << c.upper << " from " << c.start << " " << c.key;
  }
}

// "Item" and "Created" have comparators and "Note" has none, which makes it the column that
// refuses to sort. The order starts empty, so no sort is in force until a key or click sets one.
struct Sortable {
  ui::State<std::vector<ui::KeyPathComparator<Row>>> order{};
  ui::State<std::optional<std::string>> selection{};
  auto properties() { return std::tie(order, selection); }
  ui::Node body() const {
    return ui::Table<Row>(rows(4), [](const Row& r) { return r.id; }, selection.binding(), order.binding(),
                          {{.title = "Item", .comparator = ui::KeyPathComparator<Row>("item", &Row::item),
                            .cell = [](const Row& r) { return ui::Text(r.item); }},
                           {.title = "Created", .comparator = ui::KeyPathComparator<Row>("created", &Row::created),
                            .cell = [](const Row& r) { return ui::Text(r.created); }},
                           {.title = "Note", .cell = [](const Row&) { return ui::Text(""); }}})
        .identifier("rows");
  }
};

TEST(KeyMap, EnterOnAHeaderColumnSortsByItAndAgainReverses) {
  ScreenDriver screen(Sortable{});
  // Cuts the dump from "sort=" through the next "]", or gives "none" when the dump shows no sort.
  // This relies on column titles that contain no "]".
  auto sort = [&] {
    auto dump = screen.dump();
    auto at = dump.find("sort=");
    return at == std::string::npos ? std::string("none") : dump.substr(at, dump.find(']', at) + 1 - at);
  };
  screen.key("Tab");
  screen.key("Enter");  // no column chosen yet
  EXPECT_EQ(sort(), "none");
  // With no column chosen yet, the first Right chooses column 0 instead of stepping past it.
  screen.key("Right");
  EXPECT_EQ(screen.keys().headerColumn(), 0u);
  screen.key("Enter");
  EXPECT_EQ(sort(), "sort=[\"Item\" forward]");
  screen.key("Enter");
  EXPECT_EQ(sort(), "sort=[\"Item\" reverse]");
  // Sorting by a new column puts it in front, forward, and keeps the earlier one behind it with
  // its direction, so "Item" remains in reverse as the second key.
  screen.key("Right");
  screen.key("Enter");
  EXPECT_EQ(sort(), "sort=[\"Created\" forward, \"Item\" reverse]");
  screen.key("Right");
  screen.key("Right");  // stays on the last column
  EXPECT_EQ(screen.keys().headerColumn(), 2u);
  // A refusal leaves the order as it was and is reported through message().
  screen.key("Enter");
  EXPECT_EQ(screen.keys().message(), "Note does not sort");
  EXPECT_EQ(sort(), "sort=[\"Created\" forward, \"Item\" reverse]");
  // A click on a header cell is the same.
  const auto* table = screen.find("#rows");
  // "Created" already leads the order, so the click reverses it, as a second Enter would, and
  // leaves "Item" alone.
  screen.key("Click:" + std::to_string(table->columns[1].x) + "," + std::to_string(table->columns[1].y));
  EXPECT_EQ(sort(), "sort=[\"Created\" reverse, \"Item\" reverse]");
}

// One opener for each kind of layer, and a text that prints the three flags as 0 or 1, so a single
// lookup tells whether all are closed. The padding keeps the corner cell 0,0 clear of the controls
// for the clicks outside.
struct Layers {
  std::vector<std::string>* log;
  ui::State<bool> sheet{false};
  ui::State<bool> popover{false};
  ui::State<bool> alert{false};
  auto properties() { return std::tie(sheet, popover, alert); }
  ui::Node body() const {
    auto* out = log;
    return ui::VStack(
        ui::Button("Sheet", [this] { sheet.set(true); }).sheet(sheet.binding(), [] { return ui::Text("In the sheet").padding(); }),
        ui::Button("Popover", [this] { popover.set(true); }).popover(popover.binding(), [] { return ui::Text("In the popover"); }),
        ui::Button("Alert", [this] { alert.set(true); })
            .alert("Sure?", alert.binding(),
                   [out] {
                     // The cancel button comes second, so an Escape that simply took the first
                     // button would log "delete" and fail the test.
                     return std::vector<ui::AlertButton>{{"Delete", ui::ButtonRole::destructive, [out] { out->push_back("delete"); }},
                                                         {"Keep", ui::ButtonRole::cancel, [out] { out->push_back("keep"); }}};
                   }),
        ui::Text("sheet " + std::to_string(sheet.get()) + " popover " + std::to_string(popover.get()) + " alert " +
                 std::to_string(alert.get())))
        .padding(32);
  }
};

TEST(KeyMap, EscapeAndAClickOutsideDismissFromOutside) {
  std::vector<std::string> log;
  ScreenDriver screen(Layers{&log});
  screen.key("Escape");  // nothing presented: nothing happens
  struct Case {
    const char* opener;
    const char* shown;
  };
  for (const Case c : {Case{"Sheet", "In the sheet"}, Case{"Popover", "In the popover"}, Case{"Alert", "Sure?"}}) {
    screen.press(c.opener);
    ASSERT_TRUE(contains(screen.dump(), c.shown)) << c.opener;
    screen.key("Escape");
    // Checks the bound states and not just the screen: dismissal from outside has to write false
    // back through the binding, or the layer would still be asked for.
    EXPECT_TRUE(screen.exists("sheet 0 popover 0 alert 0")) << c.opener << "\n" << screen.dump();
  }
  // One entry after three dismissals: only the alert ran an action.
  EXPECT_EQ(log, std::vector<std::string>{"keep"}) << "Escape on an alert is its cancel-role button";

  // A click outside a popover dismisses it; outside a sheet it does nothing.
  screen.press("Popover");
  screen.key("Click:0,0");
  EXPECT_TRUE(screen.exists("sheet 0 popover 0 alert 0")) << screen.dump();
  screen.press("Sheet");
  screen.key("Click:0,0");
  EXPECT_TRUE(screen.exists("In the sheet"));
}

struct Field {
  ui::State<std::string> text{""};
  auto properties() { return std::tie(text); }
  ui::Node body() const { return ui::TextField("Text", text.binding()).identifier("text"); }
};

// The caret counts grapheme clusters, neither code points nor screen columns. After the wide
// character the text before the caret is "é" and one wide character: three code points and three
// columns, but the caret is at 2.
TEST(KeyMap, TypingAWideCharacterAndACombiningMarkAtTheCaret) {
  ScreenDriver screen(Field{});
  auto value = [&] {
    const auto* e = screen.find("#text");
    return e ? e->text : std::string("?");
  };
  screen.key("Tab");
  screen.key("e");
  screen.key("b");
  // Puts the caret between "e" and "b", so the mark typed next has to combine with the character
  // before it and not with the last one in the field.
  screen.key("Left");
  screen.key("\u0301");  // joins the "e" before the caret: one grapheme "é"
  EXPECT_EQ(value(), "e\u0301b");
  // Still 1: the mark grew the cluster before the caret instead of adding one.
  EXPECT_EQ(screen.display().caret(), 1u);
  screen.key("\u4E2D");  // wide
  EXPECT_EQ(value(), "e\u0301\u4E2Db");
  EXPECT_EQ(screen.display().caret(), 2u);
  screen.key("Home");
  // Takes two code points in one press; removing just the "e" would leave the mark to join
  // whatever stands before it.
  screen.key("Delete");  // the whole "é"
  EXPECT_EQ(value(), "\u4E2Db");
  screen.key("End");
  screen.key("Backspace");
  screen.key("Backspace");
  EXPECT_EQ(value(), "");
}

struct Dated {
  ui::State<ui::Date> date{};
  auto properties() { return std::tie(date); }
  ui::Node body() const { return ui::DatePicker("Date", date.binding()); }
};

// The time zone is fixed so that the dates do not depend on the machine. It is a setting of the
// whole process and stays in force for tests that run later in it.
TEST(KeyMap, UpAndDownChangeTheChosenPartOfADate) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct Case {
    const char* from;
    std::vector<const char*> keys;
    const char* to;
  };
  // The last case tests both ends of the component range. Three Lefts go from day (2) to month (1)
  // to year (0) and stay; Down makes it 2023; three Rights go back to 1, 2 and stay; Up turns day
  // 1 into 2, giving 2023-05-02.
  const Case kCases[] = {
      {"2024-01-31", {"Up"}, "2024-02-01"},                // the day, by default
      {"2024-03-01", {"Down"}, "2024-02-29"},
      {"2024-01-31", {"Left", "Up"}, "2024-02-29"},        // the month: the day kept within it
      {"2024-12-15", {"Left", "Up"}, "2025-01-15"},
      {"2024-02-29", {"Left", "Left", "Up"}, "2025-02-28"},  // the year
      {"2024-05-01", {"Left", "Left", "Left", "Down", "Right", "Right", "Right", "Up"}, "2023-05-02"},
  };
  for (const auto& c : kCases) {
    // The chosen component belongs to the screen's key map, so a new screen starts every case on
    // the day again.
    ScreenDriver screen(Dated{});
    ASSERT_TRUE(screen.setValue("Date", c.from));
    screen.key("Tab");
    for (const char* k : c.keys) screen.key(k);
    EXPECT_TRUE(contains(screen.dump(), std::string("value=\"") + c.to + "\"")) << c.from << "\n" << screen.dump();
  }
}

TEST(KeyMap, ClicksActAsEnterOnWhatIsUnderThem) {
  std::vector<std::string> log;
  ScreenDriver screen(Switches{&log});
  // Clicks the top left cell of the target. A failed ASSERT here leaves just this lambda, not the
  // test, so the checks after the call still run.
  auto clickOn = [&](const char* target) {
    const auto* e = screen.find(target);
    ASSERT_TRUE(e) << target;
    screen.key("Click:" + std::to_string(e->bounds.x) + "," + std::to_string(e->bounds.y));
  };
  clickOn("Save");
  EXPECT_EQ(log, std::vector<std::string>{"save"});
  clickOn("Remember");
  // There is no "focused" in the expected text, unlike the Enter test: the click flips the switch
  // without moving the focus to it.
  EXPECT_TRUE(contains(screen.dump(), "Toggle \"Remember\" on"));
  clickOn("Hyphens");  // the picker: it opens; a click on an item chooses it
  auto frame = screen.keys().popupFrame();
  ASSERT_TRUE(frame);
  // The frame includes its border, so the items start at y + 1 and y + 3 is the third, "Periods";
  // x + 2 lies inside the left border.
  screen.key("Click:" + std::to_string(frame->x + 2) + "," + std::to_string(frame->y + 3));
  EXPECT_TRUE(contains(screen.dump(), "value=\"Periods\"")) << screen.dump();
  // A click on a field has nothing to press, so it gives the field the focus instead.
  clickOn("Note");
  EXPECT_EQ(focused(screen), "Note");
}

TEST(KeyParser, NamesCharactersClicksAndWhatIsRefused) {
  using ui::terminal::Key;
  using ui::terminal::parseKey;
  struct Case {
    const char* name;
    Key key;
  };
  const Case kCases[] = {
      {"Tab", Key::named(KeyCode::tab)},           {"Shift-Tab", Key::named(KeyCode::backTab)},
      {"Enter", Key::named(KeyCode::enter)},       {"Space", Key::character(" ")},
      {"PageDown", Key::named(KeyCode::pageDown)}, {"Delete", Key::named(KeyCode::deleteForward)},
      {"F1", Key::named(KeyCode::help)},           {"Ctrl-C", Key::named(KeyCode::quit)},
      {"a", Key::character("a")},                  {"e\u0301", Key::character("e\u0301")},
      {"\u4E2D", Key::character("\u4E2D")},       {"Click:12,5", Key::click(12, 5)},
  };
  for (const auto& c : kCases) {
    auto key = parseKey(c.name);
    // error() may be read only when there is no value. The message after an assertion is evaluated
    // just when it fails, so this is valid here; the refusals below assert the failure first for
    // the same reason.
    ASSERT_TRUE(key) << c.name << ": " << key.error();
    EXPECT_EQ(*key, c.key) << c.name;
  }
  struct Bad {
    const char* name;
    const char* reason;
  };
  // The reason repeats the name as given, so an empty name leaves a trailing space. A click needs
  // both numbers, and neither may be negative.
  const Bad kBad[] = {
      {"Tabs", "unknown key Tabs"},          {"ab", "unknown key ab"},  {"\t", "unknown key \t"},
      {"", "unknown key "},                  {"Click:12", "not a click (Click:X,Y): Click:12"},
      {"Click:-1,2", "not a click (Click:X,Y): Click:-1,2"},
  };
  for (const auto& b : kBad) {
    auto key = parseKey(b.name);
    ASSERT_FALSE(key) << b.name;
    EXPECT_EQ(key.error(), b.reason);
  }

  // In a script a bad key stops the run at its line.
  std::vector<std::string> log;
  ScreenDriver screen(Switches{&log});
  std::ostringstream out;
  auto run = screen.runner().run("key Tab\nkey Enter\nkey Tabs\n", out);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().line, 3);
  EXPECT_EQ(run.error().reason, "unknown key Tabs");
  EXPECT_EQ(log, std::vector<std::string>{"save"});
  // The number of arguments is checked before any key is sent on; one line takes one key name, so
  // two Tabs need two lines.
  auto two = screen.runner().run("key Tab Tab\n", out);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error().reason, "key takes 1 argument, not 2");
}

TEST(KeyMap, HelpAndQuit) {
  std::vector<std::string> log;
  ScreenDriver screen(Switches{&log});
  int quits = 0;
  screen.keys().setOnQuit([&] { ++quits; });
  screen.key("F1");
  EXPECT_TRUE(screen.keys().helpShown());
  screen.key("Tab");  // any key closes the help, and only that
  EXPECT_FALSE(screen.keys().helpShown());
  // The Tab was used up by closing the help, so it did not also move the focus to "Save".
  EXPECT_EQ(focused(screen), "(none)");
  screen.key("Ctrl-Q");
  screen.key("Ctrl-C");
  // Both names parse to the same quit key, and each press calls the callback once. The key map
  // itself ends nothing, so the second press still gets through.
  EXPECT_EQ(quits, 2);
}

}  // namespace
