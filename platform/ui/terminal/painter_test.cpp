// What the presenter draws, on the in-memory canvas: placeholders, colour depths, attributes,
// overlays, the status line and scrolling.
#include "platform/ui/terminal/painter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/terminal/canvas.h"
#include "platform/ui/terminal/glyphs.h"
#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

using ui::testing::ScreenDriver;
using namespace ui::terminal;

// Keeps the canvas and the result of one draw together, so that checks can look cells up by
// element. Elements are laid out in window cells while the canvas starts at result.origin, so both
// lookups subtract the origin to find an element in a scrolled window too.
struct Drawn {
  GridCanvas canvas;
  FrameResult result;
  // The glyphs drawn where the target's element is (its bounds), on its first line.
  std::string at(ScreenDriver& screen, std::string_view target) const {
    // An element that isn't found gives text such as "(no #logo)", so the failed comparison itself
    // names the target.
    const auto* e = screen.find(target);
    if (!e) return "(no " + std::string(target) + ")";
    const ui::Rect b = e->bounds;
    return canvas.textAt(b.x - result.origin.x, b.y - result.origin.y, b.width);
  }
  // Reads from the element's frame, where at() reads its bounds; dx counts columns to the right of
  // the frame's left edge. The reference points into this canvas, so it holds only as long as the
  // Drawn does.
  const Cell& cellOf(ScreenDriver& screen, std::string_view target, int dx = 0) const {
    const auto* e = screen.find(target);
    EXPECT_TRUE(e) << target;
    // EXPECT_TRUE records a failure and carries on, so a reference must still be returned; the
    // static blank cell outlives the call.
    static const Cell none;
    if (!e) return none;
    return canvas.at(e->frame.x - result.origin.x + dx, e->frame.y - result.origin.y);
  }
};

// Runs the screen first so that the layout drawn is current. Without a size the canvas has exactly
// the window's cells, so a status line, which takes the last row, leaves one row too few; tests
// that need the whole window turn it off. The Painter is new on each call, so no scroll origin
// carries over from an earlier draw.
Drawn draw(ScreenDriver& screen, FrameOptions options = {}, std::optional<ui::Size> size = {}, const KeyMap* keys = nullptr) {
  screen.run();
  Drawn d{GridCanvas(size.value_or(screen.display().windowCells())), {}};
  Painter painter;
  d.result = painter.draw(screen.display(), keys, d.canvas, options);
  return d;
}

// A bundle directory with a catalogue, removed when the tests end.
std::filesystem::path catalogue() {
  // A function-local static: the directory is made on the first call, shared by later ones and
  // removed when the process exits. The process id in its name keeps test processes running at the
  // same time apart.
  static const struct Catalogue {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("presenter-painter-test-" + std::to_string(::getpid()));
    Catalogue() {
      std::filesystem::create_directories(dir);
      // The temporary stream closes at the end of this statement, so the file is complete before
      // an image or colour is looked up. The SVG files it names are not written; the tests rely on
      // the catalogue's text alone.
      std::ofstream(dir / "Assets.json") << R"({"colors": {"Tint": {"light": "#102030", "dark": "#A0B0C0"}},
      "images": {"Logo": {"svg": "Logo.svg", "terminal": "K"}, "Shield": {"svg": "Shield.svg"}}})";
    }
    ~Catalogue() {
      // The overload taking an error code reports a failed removal there instead of throwing,
      // which from a destructor would end the process.
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } catalogue;
  return catalogue.dir;
}

TEST(Painter, ImagesSymbolsAndRedactedTextAsText) {
  const auto dir = catalogue();
  auto screen = [&] {
    return ui::VStack(
        {.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
        ui::Image(ui::ImageResource("Logo", dir)).identifier("logo"),
        ui::Image(ui::ImageResource("Shield", dir)).identifier("shield"),       // no terminal text: its name
        ui::Image(ui::ImageResource("Gone", std::nullopt)).identifier("gone"),  // no catalogue at all
        ui::Image(4, 4, nullptr).identifier("data"), ui::Image("gear").identifier("gear"),
        ui::Image("no.such.symbol").identifier("unknown"),
        ui::Image(ui::ImageResource("Shield", dir)).resizable().frame(ui::FrameOptions{.width = 24, .height = 16}).identifier("cut"),
        // Room for the text but not its brackets; a tall picture fitted into 2 of the 5 columns offered.
        ui::Image(ui::ImageResource("Logo", dir)).resizable().frame(ui::FrameOptions{.width = 8, .height = 16}).identifier("narrow"),
        ui::Image(8, 16, nullptr).resizable().scaledToFit().frame(ui::FrameOptions{.width = 40, .height = 32}).identifier("fitted"),
        ui::Text("a secret").redacted().identifier("secret"), ui::Label("Settings", "gear").identifier("label"));
  };
  struct Case {
    bool unicode;
    const char* gear;
    const char* secret;
  };
  // Each glyph set gets its own driver and layout. The redacted text "a secret" has 8 characters,
  // hence 8 blocks or 8 hash signs.
  for (const Case c : {Case{true, "⚙", "████████"}, Case{false, "*", "########"}}) {
    ScreenDriver driver(screen(), {.size = {160, 320}});
    const auto d = draw(driver, {.unicode = c.unicode, .statusLine = false});
    EXPECT_EQ(d.at(driver, "#logo"), "[K]");
    EXPECT_EQ(d.at(driver, "#shield"), "[Shield]");
    EXPECT_EQ(d.at(driver, "#gone"), "[Gone]");
    EXPECT_EQ(d.at(driver, "#data"), "[img]");
    EXPECT_EQ(d.at(driver, "#gear"), c.gear);
    EXPECT_EQ(d.at(driver, "#unknown"), "?");
    // A cell is 8 by 16 units, so a width of 24 leaves 3 columns and "[Shield]" is cut to its
    // first three characters.
    EXPECT_EQ(d.at(driver, "#cut"), "[Sh");
    EXPECT_EQ(d.at(driver, "#narrow"), "K");
    // The 8 by 16 picture doubles to 16 by 32 to fit the height of 32, which is 2 columns wide.
    // The text still gets all 5 columns offered (40 / 8): at() reads the bounds, which are wider
    // than the frame here.
    EXPECT_EQ(driver.find("#fitted")->frame.width, 2);
    EXPECT_EQ(d.at(driver, "#fitted"), "[img]");
    EXPECT_EQ(d.at(driver, "#secret"), c.secret);
    EXPECT_EQ(d.at(driver, "#label"), std::string(c.gear) + " Settings");
  }
  EXPECT_EQ(symbolGlyph("gear", true), "⚙");
  EXPECT_EQ(symbolGlyph("gear", false), "*");
}

// One screen with an element for each styling rule: fonts, secondary and asset colours, a field, a
// prominent and a disabled button, and a table. The selection starts as "b", which equals the id
// of the second row, so a selected row is there without any input.
struct Styled {
  ui::State<std::optional<std::string>> selection{"b"};
  ui::State<std::string> text{"x"};
  auto properties() { return std::tie(selection, text); }
  ui::Node body() const {
    struct Row {
      std::string id;
    };
    return ui::VStack(
        {.alignment = ui::HorizontalAlignment::leading, .spacing = 0}, ui::Text("Title").font(ui::Font::title()).identifier("title"),
        ui::Text("Caption").font(ui::Font::caption()).identifier("caption"),
        ui::Text("Weak").foregroundStyle(ui::HierarchicalStyle::secondary).identifier("weak"),
        ui::Text("Tinted").foregroundColor(ui::ColorResource("Tint", catalogue())).identifier("tinted"),
        ui::TextField("Field", text.binding()).identifier("field").frame(ui::FrameOptions{.width = 80}),
        ui::Button("Go", [] {}).buttonStyle(ui::ButtonStyle::borderedProminent).identifier("go"),
        ui::Button("Off", [] {}).disabled().identifier("off"),
        ui::Table<Row>(std::vector<Row>{{"a"}, {"b"}}, [](const Row& r) { return r.id; }, selection.binding(), std::nullopt,
                       {{.title = "Id", .cell = [](const Row& r) { return ui::Text("row " + r.id); }}})
            .frame(ui::FrameOptions{.width = 160, .height = 48}),
        ui::Spacer());
  }
};

TEST(Painter, ColourDepthsAndNoColor) {
  const auto dark = ui::Appearance::dark;
  auto rgb = [&](ui::SemanticColor c) { return ui::semanticColor(c, dark); };
  // Pairs a depth with the mapping from an RGB colour to the terminal colour expected at it. Two
  // of the mappings call the palette's own nearest-colour functions, so this test checks which
  // colour the painter picks for an element and not how near the match is.
  struct Case {
    ColorDepth depth;
    std::function<TermColor(ui::Rgb)> expected;
  };
  const Case kCases[] = {
      {ColorDepth::direct, [](ui::Rgb c) { return TermColor::rgb(c); }},
      {ColorDepth::xterm256, [](ui::Rgb c) { return TermColor::index(ui::nearestXterm256(c)); }},
      {ColorDepth::eight, [](ui::Rgb c) { return TermColor::index(nearestBasicColor(c)); }},
      {ColorDepth::none, [](ui::Rgb) { return TermColor{}; }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(colorDepthName(c.depth)));
    ScreenDriver screen(Styled{}, {.size = {320, 224}});
    // The underline is for the focused field alone, so the focus has to be set before the draw.
    screen.focus("#field");
    const auto d = draw(screen, {.depth = c.depth, .statusLine = false});
    const Cell& title = d.cellOf(screen, "#title");
    EXPECT_EQ(title.style.fg, c.expected(rgb(ui::SemanticColor::primary)));
    EXPECT_EQ(title.style.bg, c.expected(rgb(ui::SemanticColor::windowBackground)));
    EXPECT_TRUE(title.style.attributes & kBold);
    EXPECT_TRUE(d.cellOf(screen, "#caption").style.attributes & kDim);
    EXPECT_TRUE(d.cellOf(screen, "#weak").style.attributes & kDim);
    EXPECT_EQ(d.cellOf(screen, "#weak").style.fg, c.expected(rgb(ui::SemanticColor::secondary)));
    EXPECT_EQ(d.cellOf(screen, "#tinted").style.fg, c.expected(ui::Rgb{0xA0, 0xB0, 0xC0})) << "the asset, resolved when drawn";
    EXPECT_TRUE(d.cellOf(screen, "#off").style.attributes & kDim) << "disabled";
    // The text "x" fills column 0 only, so column 5 checks that the underline and background also
    // cover the empty part of the 10-column field.
    for (int dx : {0, 5}) {  // the focused field underlined across its width
      EXPECT_TRUE(d.cellOf(screen, "#field", dx).style.attributes & kUnderline) << dx;
      EXPECT_EQ(d.cellOf(screen, "#field", dx).style.bg, c.expected(rgb(ui::SemanticColor::controlBackground)));
    }
    // The selected row: the selection colour behind it, reversed where the colours are too few.
    const auto* row = screen.find("row b");
    ASSERT_TRUE(row);
    // The frame is used without subtracting the origin: the canvas is as large as the window, so
    // nothing is scrolled and window and canvas cells coincide.
    const Cell& selected = d.canvas.at(row->frame.x, row->frame.y);
    const bool few = c.depth == ColorDepth::eight || c.depth == ColorDepth::none;
    // Compared for equality, so the test also fails if the row is reversed at a depth where the
    // selection colour can be shown.
    EXPECT_EQ(static_cast<bool>(selected.style.attributes & kReverse), few);
    if (!few) {
      EXPECT_EQ(selected.style.bg, c.expected(rgb(ui::SemanticColor::selection)));
    }
    const Cell& prominent = d.cellOf(screen, "#go", 1);
    if (!few) {
      EXPECT_EQ(prominent.style.bg, c.expected(rgb(ui::SemanticColor::accent)));
      EXPECT_EQ(prominent.style.fg, c.expected(rgb(ui::SemanticColor::accentLabel)));
    } else {
      EXPECT_TRUE(prominent.style.attributes & kBold);
    }
  }
  // The appearance in effect when drawn.
  ScreenDriver light(Styled{}, {.size = {320, 224}, .appearance = ui::Appearance::light});
  // The same Tint asset now has to give its light value, 10 20 30, where the dark screens above
  // gave A0 B0 C0.
  const auto d = draw(light, {.depth = ColorDepth::direct, .statusLine = false});
  EXPECT_EQ(d.cellOf(light, "#title").style.bg, TermColor::rgb(ui::semanticColor(ui::SemanticColor::windowBackground, ui::Appearance::light)));
  EXPECT_EQ(d.cellOf(light, "#tinted").style.fg, TermColor::rgb({0x10, 0x20, 0x30}));
}

TEST(Painter, TheDepthFollowsTheTerminalAndNoColor) {
  struct Case {
    long colors;
    std::optional<std::string_view> noColor;
    ColorDepth depth;
  };
  // Counts between two steps fall to the lower one: 88 colours are fewer than 256 and so give
  // eight. A non-empty NO_COLOR wins over any count, even 1 << 24.
  const Case kCases[] = {
      {1L << 24, std::nullopt, ColorDepth::direct}, {256, std::nullopt, ColorDepth::xterm256},
      {88, std::nullopt, ColorDepth::eight},        {8, std::nullopt, ColorDepth::eight},
      {0, std::nullopt, ColorDepth::none},          {1L << 24, "1", ColorDepth::none},
      {256, "", ColorDepth::xterm256},  // an empty NO_COLOR counts as unset
  };
  for (const auto& c : kCases) EXPECT_EQ(chooseColorDepth(c.colors, c.noColor), c.depth) << c.colors;
}

TEST(Painter, TextByGraphemeClusterWideAndCombining) {
  struct Typed {
    // Three clusters in four columns: an e with a combining accent (1 column), a wide character (2
    // columns) and b (1 column).
    ui::State<std::string> text{"e\u0301\u4E2Db"};
    auto properties() { return std::tie(text); }
    ui::Node body() const { return ui::TextField("T", text.binding()).identifier("t").frame(ui::FrameOptions{.width = 80}); }
  };
  // The window is 20 by 1 cells, so a status line would take its only row; the draw below leaves
  // it off.
  ScreenDriver screen(Typed{}, {.size = {160, 16}});
  screen.focus("#t");
  // One step back from the end of the text puts the caret before b. A failed move would make the
  // later cursor check meaningless, hence the assertion.
  ASSERT_TRUE(screen.display().moveCaret(-1));
  const auto d = draw(screen, {.statusLine = false});
  const auto* field = screen.find("#t");
  const int x = field->frame.x, y = field->frame.y;
  EXPECT_EQ(d.canvas.at(x, y).glyph.view(), "e\u0301");
  EXPECT_EQ(d.canvas.at(x + 1, y).glyph.view(), "\u4E2D");
  EXPECT_EQ(d.canvas.at(x + 2, y).glyph.view(), "") << "the wide glyph's second cell";
  EXPECT_EQ(d.canvas.at(x + 3, y).glyph.view(), "b");
  EXPECT_EQ(d.result.cursor, (Point{x + 3, y})) << "the caret before b: after 1 + 2 columns";

  // The grid keeps wide glyphs whole: one cut by the edge or written into becomes spaces.
  GridCanvas grid({4, 1});
  // A wide glyph at column 3 of 4 would need column 4 too, which is outside the grid, so a space
  // takes its place.
  grid.put(3, 0, "\u4E2D", 2, {}, 0);
  EXPECT_EQ(grid.textAt(0, 0, 4), "    ");
  // The wide glyph covers columns 1 and 2. Writing x into column 2 destroys its second half, so
  // column 1 turns into a space and the row reads two spaces, x, space.
  grid.put(1, 0, "\u4E2D", 2, {}, 0);
  grid.put(2, 0, "x", 1, {}, 0);
  EXPECT_EQ(grid.textAt(0, 0, 4), "  x ");
}

// Thirty text lines and a field make 31 rows, with the field on row 30 counted from 0. The frame
// fills the window and aligns its content to the top left, so row numbers are also window cell
// rows.
struct Tall {
  ui::State<std::string> bottom{""};
  auto properties() { return std::tie(bottom); }
  ui::Node body() const {
    std::vector<ui::Node> lines;
    for (int i = 0; i < 30; ++i) lines.push_back(ui::Text("line " + std::to_string(i)));
    lines.push_back(ui::TextField("Bottom", bottom.binding()).help("The last field").identifier("bottom"));
    return ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0}, std::move(lines))
        .frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::topLeading()});
  }
};

TEST(Painter, AWindowLargerThanTheTerminalScrollsToTheFocusAndTheStatusLineSaysSo) {
  ScreenDriver screen(Tall{}, {.size = {320, 640}});  // 40 x 40 cells
  // Of the 21 canvas rows the status line takes one, which leaves 20 for a window of 40. Nothing
  // is focused yet, so the top is shown.
  auto d = draw(screen, {}, ui::Size{40, 21});
  EXPECT_TRUE(d.result.scrolled);
  EXPECT_EQ(d.result.origin.y, 0);
  EXPECT_EQ(d.canvas.textAt(0, 0, 6), "line 0");
  EXPECT_EQ(d.result.status, "window 40x40 scrolled: lines 1-20");

  screen.focus("#bottom");
  d = draw(screen, {}, ui::Size{40, 21});
  EXPECT_EQ(d.result.origin.y, 11);  // the field (line 30) on the last of the 20 lines
  EXPECT_EQ(d.canvas.textAt(0, 19, 6), "Bottom");
  EXPECT_EQ(d.result.status, "The last field  |  window 40x40 scrolled: lines 12-31");
  // The status line is on canvas row 20 and its text starts at column 1. Only the first 14
  // characters, the length of the help text, are compared, as the whole status is wider than the
  // 40 columns.
  EXPECT_EQ(d.canvas.textAt(1, 20, 100).substr(0, 14), "The last field");

  d = draw(screen, {.message = "onResult(done)"}, ui::Size{80, 60});  // room enough: no scrolling
  EXPECT_FALSE(d.result.scrolled);
  // The field still has the focus, but the message is shown in place of its help text.
  EXPECT_EQ(d.result.status, "onResult(done)  Tab next  Enter press  Esc close  F1 keys  Ctrl-Q quit");
}

struct Editor {
  ui::State<std::string> note{""};
  auto properties() { return std::tie(note); }
  ui::Node body() const {
    return ui::VStack({.alignment = ui::HorizontalAlignment::leading, .spacing = 0},
                      ui::TextField("Note", note.binding(), {.multiline = true})
                          .identifier("note")
                          .frame(ui::FrameOptions{.width = 64, .height = 48}),  // 8 x 3 cells
                      ui::Spacer());
  }
};

// A multi-line editor (a text view) shows its text over its lines, wrapped at its width, and
// scrolls down to keep the caret's line in view; Enter in it breaks the line.
TEST(Painter, AMultiLineEditorDrawsOverItsLinesAndEnterBreaksTheLine) {
  ScreenDriver screen(Editor{}, {.size = {160, 96}});
  // Reads the editor's lines as drawn, without their trailing spaces. For a blank line
  // find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is erased and an empty
  // string is left.
  auto rows = [&](const Drawn& d) {
    const ui::Rect f = screen.find("#note")->bounds;
    std::vector<std::string> out;
    for (int y = 0; y < f.height; ++y) {
      std::string line = d.canvas.textAt(f.x - d.result.origin.x, f.y - d.result.origin.y + y, f.width);
      out.push_back(line.erase(line.find_last_not_of(' ') + 1));
    }
    return out;
  };
  using Rows = std::vector<std::string>;
  screen.key("Tab");
  for (const char* k : {"o", "n", "e", "Enter", "t", "w", "o", "Space", "w", "o", "r", "d", "s"}) screen.key(k);
  // The dump writes the line break as an escaped \n, so this shows that Enter went into the text
  // and did not leave the field.
  EXPECT_NE(screen.dump().find("value=\"one\\ntwo words\""), std::string::npos) << screen.dump();
  const ui::Rect f = screen.find("#note")->bounds;
  ASSERT_EQ(f.height, 3);
  auto d = draw(screen, {.statusLine = false});
  // "two words" takes 9 columns and the editor has 8, so it wraps at the space and two lines of
  // text fill three rows. The caret after "words" is in column 5 of the last row.
  EXPECT_EQ(rows(d), (Rows{"one", "two", "words"}));
  EXPECT_EQ(d.result.cursor, (Point{f.x + 5, f.y + 2}));

  for (const char* k : {"Enter", "e", "n", "d"}) screen.key(k);
  d = draw(screen, {.statusLine = false});
  // The text now needs four rows, so the first one scrolls out to make room for the caret's row at
  // the bottom.
  EXPECT_EQ(rows(d), (Rows{"two", "words", "end"}));  // the caret's line in view
  EXPECT_EQ(d.result.cursor, (Point{f.x + 3, f.y + 2}));

  screen.key("Home");  // the caret to the start: the text from its first line
  // Home goes to the start of "end", 14 characters into the text. Twenty steps left are more than
  // enough to reach the beginning, and the surplus ones leave the caret there.
  for (int i = 0; i < 20; ++i) screen.key("Left");
  d = draw(screen, {.statusLine = false});
  EXPECT_EQ(rows(d), (Rows{"one", "two", "words"}));
  EXPECT_EQ(d.result.cursor, (Point{f.x, f.y}));

  for (const char* k : {"Enter", "Enter"}) screen.key(k);  // empty lines count
  d = draw(screen, {.statusLine = false});
  // Two breaks typed at the very start put the caret on the third row, before "one", which still
  // fits without scrolling.
  EXPECT_EQ(rows(d), (Rows{"", "", "one"}));
  EXPECT_EQ(d.result.cursor, (Point{f.x, f.y + 2}));
}

TEST(Painter, AnOpenPickerTheHelpAndTheSpinner) {
  struct Picking {
    ui::State<int> choice{1};
    auto properties() { return std::tie(choice); }
    ui::Node body() const {
      return ui::VStack(ui::Picker<int>("Sep", choice.binding(), {{0, ui::Text("Hyphens")}, {1, ui::Text("Spaces")}}),
                        ui::ProgressView().identifier("spinner"))
          .frame(ui::FlexFrameOptions{.maxWidth = ui::infinity, .maxHeight = ui::infinity, .alignment = ui::Alignment::topLeading()});
    }
  };
  ScreenDriver screen(Picking{}, {.size = {480, 192}});
  // The key map is passed because open pickers and the help come from it; without it the painter
  // draws the window alone.
  auto d = draw(screen, {.spinnerFrame = 2}, {}, &screen.keys());
  EXPECT_TRUE(d.result.spinnerShown);
  EXPECT_EQ(d.at(screen, "#spinner"), glyphs(true).spinner[2]);

  // Tab focuses the picker and Enter opens it. The choice is 1, so "Spaces" is both checked and
  // highlighted at first.
  screen.key("Tab");
  screen.key("Enter");
  d = draw(screen, {}, {}, &screen.keys());
  auto frame = screen.keys().popupFrame();
  ASSERT_TRUE(frame);
  // Row 0 of the popup is its border, so the items start at row 1. Each item keeps two columns for
  // the check mark, and the shorter title is padded to the width of the longer one.
  EXPECT_EQ(d.canvas.textAt(frame->x, frame->y + 1, frame->width), "│  Hyphens│");
  EXPECT_EQ(d.canvas.textAt(frame->x, frame->y + 2, frame->width), "│✓ Spaces │");
  // Column 0 is the border, so the highlight is looked for from column 1.
  EXPECT_TRUE(d.canvas.at(frame->x + 1, frame->y + 2).style.attributes & kReverse) << "the highlighted item";
  EXPECT_FALSE(d.canvas.at(frame->x + 1, frame->y + 1).style.attributes & kReverse);

  screen.key("F1");
  d = draw(screen, {}, {}, &screen.keys());
  EXPECT_NE(d.canvas.text().find("Tab, Shift-Tab    next / previous control"), std::string::npos) << d.canvas.text();
  EXPECT_FALSE(screen.keys().popup()) << "the help replaces the open picker";
}

}  // namespace
