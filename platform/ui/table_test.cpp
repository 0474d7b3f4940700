// Tables: selection by key and by click, the sort rule, lazily built rows, and the dump.
#include <gtest/gtest.h>

#include <asio/use_awaitable.hpp>

#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

using ui::testing::ScreenDriver;

struct Login {
  std::string id;
  std::string title;
  int created = 0;
};

// Ids and titles count up while `created` counts down from n to 1, so the two sortable columns run
// in opposite directions: in logins(40), "s::1" has created 39.
std::vector<Login> logins(int n) {
  std::vector<Login> out;
  for (int i = 0; i < n; ++i) out.push_back({"s::" + std::to_string(i), "Login " + std::to_string(i), n - i});
  return out;
}

// Lives in the test, and the views hold a pointer to it, so copies of a view count into one place.
// It is declared before the ScreenDriver in each test and so outlives it.
struct Counters {
  int selectionWrites = 0;
  int taps = 0;
  int rowsBuilt = 0;
  int appeared = 0;
};

// A table whose selection binding, row building and row tasks report to the counters. The rows are
// shared through a pointer, so copying the view does not copy them.
struct LoginTable {
  std::shared_ptr<const std::vector<Login>> rows;
  Counters* counters;
  bool sections = false;
  ui::State<std::optional<std::string>> selected{};
  ui::State<std::vector<ui::KeyPathComparator<Login>>> sortOrder{};
  // Only the states are listed, as only they need storage at the view's place; rows, counters and
  // sections are plain members of the view value.
  auto properties() { return std::tie(selected, sortOrder); }

  ui::Node body() const {
    // The closures below copy this pointer and the binding instead of capturing `this`, so they do
    // not depend on this view value staying alive.
    auto* c = counters;
    auto s = selected.binding();
    // Counts writes, as a screen's onChange would see them.
    ui::Binding<std::optional<std::string>> selection([s] { return s.get(); },
                                                      [s, c](std::optional<std::string> v) {
                                                        // Counts before the slot compares values, so even an
                                                        // equal value would count. The check in Table's own
                                                        // select is what keeps a reselected row from getting
                                                        // here.
                                                        ++c->selectionWrites;
                                                        s.set(std::move(v));
                                                      });
    std::vector<ui::TableColumn<Login>> columns{
        {.title = "Item",
         .comparator = ui::KeyPathComparator<Login>("title", &Login::title),
         .minWidth = 200,
         .idealWidth = 250,
         .maxWidth = 400,
         .cell =
             [c, s](const Login& l) {
               // Counted in this column alone, so one build of a row adds one, not three.
               ++c->rowsBuilt;
               return ui::Text(l.title)
                   .onTapGesture([c, s, id = l.id] {
                     ++c->taps;
                     // This writes through the state's own binding, past the counting one, so a
                     // click adds one tap but only the table's write to selectionWrites. The slot
                     // ignores a value equal to the one it holds.
                     s.set(id);  // the cell's own tap writes the same selection
                   })
                   .task([c]() -> asio::awaitable<void> {
                     ++c->appeared;
                     co_return;
                   });
             }},
        {.title = "Created at",
         .comparator = ui::KeyPathComparator<Login>("created", &Login::created),
         .minWidth = 140,
         .maxWidth = 180,
         .cell = [](const Login& l) { return ui::Text(std::to_string(l.created)); }},
        {.title = "Device", .cell = [](const Login&) { return ui::Text("--"); }},
    };
    auto id = [](const Login& l) { return l.id; };
    if (sections) {
      // Needs at least one row, since begin() + 1 is taken. The sections copy their rows: 40 rows
      // become lists of 1 and 39 starting at 0 and 1, so table index 1 is the first row of the
      // second list.
      std::vector<ui::TableSection<Login>> parts{
          {"Suggestions for example.com", {rows->begin(), rows->begin() + 1}},
          {"Other items", {rows->begin() + 1, rows->end()}},
      };
      return ui::Table<Login>(std::move(parts), id, selection, sortOrder.binding(), std::move(columns))
          .identifier("logins");
    }
    return ui::Table<Login>(rows, id, selection, sortOrder.binding(), std::move(columns)).identifier("logins");
  }
};

TEST(Table, KeyAndClickWriteTheSameSelectionAndReselectingWritesNothing) {
  Counters counters;
  auto rows = std::make_shared<const std::vector<Login>>(logins(5));
  ScreenDriver screen(LoginTable{rows, &counters});
  screen.select("#logins", "s::2");  // the table's own path, which keys use
  EXPECT_EQ(counters.selectionWrites, 1);
  EXPECT_NE(screen.dump().find("selection=\"s::2\""), std::string::npos);
  screen.select("#logins", "s::2");
  EXPECT_EQ(counters.selectionWrites, 1) << "re-selecting writes nothing";
  screen.press("Login 3");  // a click on a cell: the table selects, the tap runs beside it
  EXPECT_EQ(counters.selectionWrites, 2);
  EXPECT_EQ(counters.taps, 1);
  EXPECT_NE(screen.dump().find("Row \"s::3\" selected"), std::string::npos) << screen.dump();
  // Asks the display directly to get the refusal back as a value with its text.
  auto refused = screen.display().select("#logins", "s::99");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "no row s::99");
}

TEST(Table, ChoosingAColumnPutsItsComparatorFirstAndChoosingItAgainReverses) {
  Counters counters;
  auto rows = std::make_shared<const std::vector<Login>>(logins(3));
  ScreenDriver screen(LoginTable{rows, &counters});
  struct Step {
    const char* column;
    const char* sort;
  };
  // The steps share one screen, so each starts from the order the last one left. Choosing "Created
  // at" keeps the reversed "Item" behind it; choosing "Item" again drops that older entry and puts
  // a forward one first, because it was no longer at the front.
  const Step kSteps[] = {
      {"Item", "sort=[\"Item\" forward]"},
      {"Item", "sort=[\"Item\" reverse]"},
      {"Created at", "sort=[\"Created at\" forward, \"Item\" reverse]"},
      {"Item", "sort=[\"Item\" forward, \"Created at\" forward]"},
  };
  for (const auto& step : kSteps) {
    screen.sortBy("#logins", step.column);
    EXPECT_NE(screen.dump().find(step.sort), std::string::npos) << step.column << "\n" << screen.dump();
  }
  // The "Device" column has no comparator, so it gets no sort key.
  auto refused = screen.display().sortBy("#logins", "Device");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "column Device does not sort");
}

TEST(Table, TenThousandRowsAreBuiltAndAppearOnlyWhileInView) {
  Counters counters;
  auto rows = std::make_shared<const std::vector<Login>>(logins(10000));
  ScreenDriver screen(LoginTable{rows, &counters});
  auto& graph = screen.controller().graph();
  // 500 points: 31 lines, a header line and 30 rows of one line.
  EXPECT_EQ(counters.appeared, 30);
  // Each row's task returns at once, so none is left running although 30 have started.
  EXPECT_EQ(graph.runningTasks(), 0u);
  // A row may be built more than once, so this is a ceiling of 90 builds, far below the 10000
  // rows, and not an exact count.
  EXPECT_LE(counters.rowsBuilt, 30 * 3) << "only rows in view are built";
  EXPECT_NE(screen.dump().find("  ... 9970 more rows\n"), std::string::npos);
  const auto placesInView = graph.placeCount();
  // Rows 0 to 29 and the rows from 100 on do not overlap, so 30 new rows appear and the total is
  // 60.
  screen.scroll("#logins", 100);
  EXPECT_EQ(counters.appeared, 60) << "the rows that came into view appeared";
  EXPECT_EQ(graph.placeCount(), placesInView) << "those that left went";
  EXPECT_NE(screen.dump().find("Row \"s::100\""), std::string::npos) << screen.dump();
  screen.select("#logins", "s::9999");  // selecting brings the row into view
  EXPECT_NE(screen.dump().find("Row \"s::9999\" selected"), std::string::npos);
}

TEST(Table, DumpShowsColumnsSectionsRowsInViewAndTheRest) {
  Counters counters;
  auto rows = std::make_shared<const std::vector<Login>>(logins(40));
  ScreenDriver screen(LoginTable{rows, &counters, /*sections=*/true}, {.size = {770, 96}});  // 6 lines
  // The six lines are the column titles, two section headers and three rows. With 3 of 40 rows
  // shown, 37 remain. The whole text is compared, so indentation and order count too.
  EXPECT_EQ(screen.dump(),
            "Table columns=[\"Item\", \"Created at\", \"Device\"] #logins\n"
            "  Section \"Suggestions for example.com\"\n"
            "  Row \"s::0\"\n"
            "    Text \"Login 0\"\n"
            "    Text \"40\"\n"
            "    Text \"--\"\n"
            "  Section \"Other items\"\n"
            "  Row \"s::1\"\n"
            "    Text \"Login 1\"\n"
            "    Text \"39\"\n"
            "    Text \"--\"\n"
            "  Row \"s::2\"\n"
            "    Text \"Login 2\"\n"
            "    Text \"38\"\n"
            "    Text \"--\"\n"
            "  ... 37 more rows\n");
}

}  // namespace

namespace {

// A lazy list of 10000 rows in a scroll view. It holds no state, so it has no properties().
struct Mailboxes {
  Counters* counters;
  ui::Node body() const {
    auto* c = counters;
    return ui::ScrollView(ui::LazyVStack(
                              {.alignment = ui::HorizontalAlignment::leading, .spacing = 0}, 10000,
                              [c](std::size_t i) {
                                ++c->rowsBuilt;
                                return ui::Text("mailbox " + std::to_string(i))
                                    .listRowInsets({.top = 16, .leading = 8})
                                    .listRowSeparatorHidden()
                                    .task([c]() -> asio::awaitable<void> {
                                      ++c->appeared;
                                      co_return;
                                    });
                              },
                              [](std::size_t i) { return std::to_string(i); }))
        .identifier("list");
  }
};

TEST(LazyVStack, BuildsRowsOnlyWhileInTheScrollViewsViewport) {
  Counters counters;
  ScreenDriver screen(Mailboxes{&counters}, {.size = {400, 160}});  // 10 lines
  // Each row: one line of text under one line of inset.
  EXPECT_EQ(counters.appeared, 5);
  // Allows two builds for each of the 5 rows in view.
  EXPECT_LE(counters.rowsBuilt, 10);
  const auto* row = screen.find("mailbox 0");  // a text in a row names the row
  // Stops the test here if the row is missing, since the pointer is dereferenced below.
  ASSERT_TRUE(row);
  EXPECT_EQ(row->type, ui::ElementType::row);
  EXPECT_TRUE(row->separatorHidden);
  // The distance from the first element gives the row's index, and the element after it is the
  // row's text. This works only while `row` points into this same layout.
  const auto& text = screen.display().layout().elements[static_cast<std::size_t>(row - &screen.display().layout().elements[0]) + 1];
  EXPECT_EQ(text.frame.y, 1) << "the row's inset";
  EXPECT_EQ(text.frame.x, 1);
  // Rows are two lines high, so 20 lines move past 10 rows and rows 10 to 14 appear, making 10 in
  // all. The remainder in the dump counts the rows after 14: 10000 - 15 = 9985.
  screen.scroll("#list", 20);
  EXPECT_EQ(counters.appeared, 10) << screen.dump();
  EXPECT_FALSE(screen.exists("mailbox 0"));
  EXPECT_TRUE(screen.exists("mailbox 10")) << screen.dump();
  EXPECT_NE(screen.dump().find("... 9985 more rows"), std::string::npos) << screen.dump();
}

}  // namespace
