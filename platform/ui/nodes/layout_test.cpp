// The cell grid: points to cells, text widths and wrapping, stacks, frames and the dump.
#include "platform/ui/nodes/layout.h"

#include <gtest/gtest.h>

#include "platform/ui/nodes/dump.h"
#include "platform/ui/nodes/text_metrics.h"

namespace ui {
namespace {

// A rough picture of a layout: texts, button brackets and dividers where the layout put them.
std::string picture(const Layout& layout) {
  // The grid holds one byte per cell, so rows can be indexed by column directly; anything wider or
  // longer than the window is clipped by put rather than growing a row.
  std::vector<std::string> rows(static_cast<std::size_t>(layout.window.height),
                                std::string(static_cast<std::size_t>(layout.window.width), ' '));
  // Writes text from column x on a single row. Rows outside the window are dropped whole, while
  // columns are checked one by one, so text that starts left of the window still shows its visible
  // tail.
  auto put = [&](int x, int y, std::string_view text) {
    if (y < 0 || y >= layout.window.height) return;
    for (const auto& g : graphemes(text)) {
      if (x >= 0 && x < layout.window.width) {
        // Wide characters show as '#', so that columns stay one byte each.
        rows[y][x] = g.columns == 2 ? '#' : (g.end - g.begin == 1 ? text[g.begin] : '~');
        // A wide character marks both of its cells; at the last column only the first half fits,
        // and the check keeps the second from landing past the row's end.
        if (g.columns == 2 && x + 1 < layout.window.width) rows[y][x + 1] = '#';
      }
      // Advance even when the cell was clipped, or later characters would slide left. A grapheme
      // of zero columns leaves x where it is, so the next one overwrites it.
      x += g.columns;
    }
  };
  for (const auto& e : layout.elements) {
    if (e.type != ElementType::node) continue;
    switch (e.kind) {
      case Kind::text: {
        // Each wrapped line goes one row further down. Its text is joined from its spans first,
        // because one line may hold pieces of several runs.
        int y = e.frame.y;
        for (const auto& line : layout.linesOf(e)) {
          std::string text;
          for (const auto& span : layout.spansOf(line)) text += span.text;
          put(e.frame.x, y++, text);
        }
        break;
      }
      case Kind::button:
        // Plain and borderless buttons get no brackets. For the others the brackets take the
        // frame's first and last columns, and the label is drawn by its own text element.
        if (e.buttonStyle != ButtonStyle::plain && e.buttonStyle != ButtonStyle::borderless) {
          put(e.frame.x, e.frame.y, "[");
          put(e.frame.right() - 1, e.frame.y, "]");
        }
        break;
      case Kind::divider:
        put(e.frame.x, e.frame.y, std::string(static_cast<std::size_t>(e.frame.width), '-'));
        break;
      case Kind::image:
        put(e.frame.x, e.frame.y, e.text.empty() ? "*" : e.text);
        break;
      case Kind::textField:
        // The underscores go first so that the value is written over them: a field 5 cells wide
        // holding "q" shows as "q____".
        put(e.frame.x, e.frame.y, std::string(static_cast<std::size_t>(e.frame.width), '_'));
        put(e.frame.x, e.frame.y, e.text);
        break;
      default:
        break;
    }
  }
  std::string out;
  // Trailing blanks are cut so that expected strings stay short, but each row still ends in a
  // newline; an empty row is therefore visible as a bare "\n" and the window's height is compared
  // too.
  for (auto& row : rows) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    out += row + "\n";
  }
  return out;
}

// Lays the tree out in a window given in cells. State and inputs are created anew for each call,
// so no test sees anything carried over from an earlier layout.
Layout layout(const Node& root, Size window) {
  LayoutState state;
  LayoutInputs inputs;
  return layoutWindow(root, window, state, inputs);
}

TEST(Cells, PointsRoundToTheNearestCell) {
  struct Case {
    double points;
    int columns, lines;
  };
  const Case kCases[] = {{0, 0, 0}, {4, 0, 0}, {8, 1, 0}, {12, 2, 1}, {16, 2, 1}, {20, 2, 1}, {24, 3, 2},
                         {32, 4, 2}, {40, 5, 2}, {450, 56, 28}, {500, 62, 31}, {770, 96, 48}};
  for (const auto& c : kCases) {
    EXPECT_EQ(columnsForPoints(c.points), c.columns) << c.points;
    EXPECT_EQ(linesForPoints(c.points), c.lines) << c.points;
  }
}

// Columns and graphemes are counted separately because neither follows from the other: a wide
// character is one grapheme in two columns, and a tab is one grapheme in none.
TEST(Cells, GraphemesTakeOneColumnAndWideOnesTwo) {
  struct Case {
    const char* text;
    int columns;
    std::size_t graphemes;
  };
  const Case kCases[] = {
      {"abc", 3, 3},
      {"e\u0301", 1, 1},                                   // a combining mark joins its letter
      {"\u4E2D\u6587", 4, 2},                              // East Asian wide
      {"\uFF21", 2, 1},                                    // full width
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2, 1},  // one family emoji
      {"a\tb", 2, 3},                                      // a control character takes no room
      {"\u2022\u2022\u00E9\u25BE", 4, 4},                       // code points that stand alone
      {"\u00E9\u0301", 1, 1},                                   // ... until a mark follows
      {"\U0001F44D\U0001F3FD", 2, 1},                           // an emoji and its skin tone
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2, 2},     // two flags of regional indicators
      {"\u1112\u1161\u11AB", 2, 1},                             // Hangul jamo make one syllable
      {"", 0, 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(textColumns(c.text), c.columns) << c.text;
    EXPECT_EQ(graphemeCount(c.text), c.graphemes) << c.text;
  }
}

TEST(Cells, TextWrapsAtBreaksAndEndsInAnEllipsisPastItsLimit) {
  auto lines = [](std::vector<std::string_view> runs, int width, int limit) { return wrappedLines(runs, width, limit); };
  using L = std::vector<std::string>;
  // A width of 10 cannot hold "Hello wonderful" (15 columns), so each word gets a line; a limit of
  // 0 means that the number of lines is not restricted.
  EXPECT_EQ(lines({"Hello wonderful world"}, 10, 0), (L{"Hello", "wonderful", "world"}));
  // The ellipsis counts towards the width: "wonderful" takes 9 columns and the mark the tenth.
  EXPECT_EQ(lines({"Hello wonderful world"}, 10, 2), (L{"Hello", "wonderful\u2026"}));
  EXPECT_EQ(lines({"Hello world"}, 20, 0), (L{"Hello world"}));
  // A word longer than the line has no break to use and is cut at the width, here into 5, 5 and 2
  // columns.
  EXPECT_EQ(lines({"abcdefghijkl"}, 5, 0), (L{"abcde", "fghij", "kl"}));
  // A negative width turns wrapping off, but a newline in the text still ends a line.
  EXPECT_EQ(lines({"one\ntwo"}, -1, 0), (L{"one", "two"}));
  // Two wide characters fill 4 of the 5 columns. A third would need 6, so it moves down and one
  // column stays empty.
  EXPECT_EQ(lines({"\u4E2D\u6587\u5B57\u7B26"}, 5, 0), (L{"\u4E2D\u6587", "\u5B57\u7B26"}));
  // Text that just fits its last permitted line must not get an ellipsis.
  EXPECT_EQ(lines({"abc"}, 3, 1), (L{"abc"}));
  // Runs keep their pieces on each line.
  const std::vector<std::string_view> runs{"Hell", "o", " wo", "o", "rld"};
  std::vector<TextLine> pieces;
  std::vector<TextSpan> spans;
  wrapText(runs, 6, 0, pieces, spans);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].spanCount, 2u);
  EXPECT_EQ(pieces[1].spanCount, 3u);
  EXPECT_EQ(spans[pieces[1].firstSpan + 1].run, 3u);
  EXPECT_EQ(measureText(runs, 6, 0).lines, 2);
  EXPECT_EQ(measureText(runs, 6, 0).columns, 6);  // "woorld"
}

TEST(Layout, StacksPaddingAndSpacersOnTheGrid) {
  // A status row like the host status screen's: 450 points wide.
  Node screen =
      VStack({.spacing = 0},
             HStack(Image("lock.fill"),
                    VStack({.alignment = HorizontalAlignment::leading}, Text("Murvane Kelto"),
                           Text("Please unlock to go on.").font(Font::caption()).foregroundStyle(HierarchicalStyle::secondary))
                        .frame(FlexFrameOptions{.maxWidth = infinity, .alignment = Alignment::leading()}))
                 .padding(),
             Divider(),
             HStack(Button("Close", [] {}), Spacer(),
                    Button("Open", [] {}).buttonStyle(ButtonStyle::borderedProminent))
                 .padding())
          .frame(FrameOptions{.width = 450});
  // The 450 points become 56 columns, and the default padding takes 2 columns at each side and 1
  // row above and below. The spacer absorbs the rest of the button row, so [Open] ends at column
  // 54. The content is 8 rows high, which leaves the ninth blank.
  EXPECT_EQ(picture(layout(screen, {56, 9})),
            "\n"
            "  * Murvane Kelto\n"
            "    Please unlock to go on.\n"
            "\n"
            "--------------------------------------------------------\n"
            "\n"
            "  [Close]                                       [Open]\n"
            "\n"
            "\n");
}

TEST(Layout, FramesAlignTheirContent) {
  Node screen = VStack({.spacing = 0}, Text("lead").frame(FlexFrameOptions{.maxWidth = infinity, .alignment = Alignment::leading()}),
                       Text("end").frame(FlexFrameOptions{.maxWidth = infinity, .alignment = Alignment::trailing()}),
                       Text("mid").frame(FrameOptions{.width = 80}), Text("wrapped text").frame(FrameOptions{.width = 56}),
                       HStack({.spacing = 16}, Text("a"), Text("b")), TextField("Search", Binding<std::string>::constant("q"))
                           .frame(FlexFrameOptions{.maxWidth = 250}));
  // Odd leftovers round down when centring. The 80-point frame is 10 columns and starts at 15;
  // "mid" leaves 7 of them, so it begins 3 further on, at 18. The field's 250 points give 31
  // columns, leaving 9, so it starts at column 4.
  EXPECT_EQ(picture(layout(screen, {40, 8})),
            "lead\n"
            "                                     end\n"
            "                  mid\n"
            "                wrapped\n"
            "                text\n"
            "                  a  b\n"
            "    q______________________________\n"
            "\n");
}

TEST(Layout, AStackAtTheSizeItMeasuredCutsNoneOfItsChildren) {
  // Placed in the room its children ideally take, the least flexible first: a fair share of what
  // is left must not cut a later child whose ideal size still fits.
  Node row = HStack(Button("Save", [] {}), Button("Plain", [] {}).buttonStyle(ButtonStyle::plain), Button("Go", [] {}));
  // The row needs 6 + 5 + 4 columns and two gaps, 17 in all; half of the remaining 23 rounds down
  // to the 11 leading blanks.
  EXPECT_EQ(picture(layout(row, {40, 1})), "           [Save] Plain [Go]\n");
}

TEST(Layout, TableColumnsShareTheWidth) {
  TableData table;
  table.columns = {{"Item", 200, 250, 400, "title"},
                   {"Last autofilled at", 140, std::nullopt, 180, std::nullopt},
                   {"Modified at", 140, std::nullopt, 180, std::nullopt},
                   {"Created at", 140, std::nullopt, 180, std::nullopt}};
  auto out = layout(Node(Kind::table, table), {96, 31});
  // ASSERT rather than EXPECT, because the code below indexes the first element and must not run
  // on an empty list.
  ASSERT_FALSE(out.elements.empty());
  std::vector<int> widths;
  for (const auto& c : out.elements[0].columns) widths.push_back(c.width);
  // The widths add up to 93, so together with the gaps they fill the window exactly.
  EXPECT_EQ(widths, (std::vector<int>{33, 20, 20, 20}));  // 96 columns with 3 gaps
}

TEST(Dump, FullFormShowsAttributesInTheirOrder) {
  Node screen =
      VStack({.alignment = HorizontalAlignment::leading, .spacing = 0},
             Image(ImageResource("KeltoLogo", std::nullopt))
                 .resizable()
                 .scaledToFit()
                 .frame(FrameOptions{.width = 32, .height = 32})
                 .clipShape(ClipShape::rounded(8, true)),
             Text("Version 1.2 (3)").font(Font::caption()).foregroundStyle(HierarchicalStyle::secondary),
             Text({{"a", Color(ColorResource("TextNorm", std::nullopt)), std::nullopt, "vi"},
                   {"1", Color(ColorResource("LoginInteractionNormMajor2", std::nullopt)), std::nullopt, "vi"}})
                 .font(Font::title().withMonospacedDigit())
                 .padding(Edges::horizontal),
             Label("Weak", "exclamationmark.shield.fill").font(Font::headline().bold()).foregroundColor(Color::black()),
             Text("dummy text").redacted().identifier("preview"),
             Button("Fill password", [] {}).buttonStyle(ButtonStyle::borderedProminent).help("Fill it"),
             ZStack().animation(1).contentShape());
  // One layout serves both dumps, so the two texts can differ only through the flag.
  const auto out = layout(screen, {50, 20});
  // The short form keeps structure, content and identifiers. The redacted text shows its marker in
  // place of its words, here and in the full form.
  EXPECT_EQ(dump(out),
            "VStack\n"
            "  Image resource KeltoLogo\n"
            "  Text \"Version 1.2 (3)\"\n"
            "  Text [\"a\", \"1\"]\n"
            "  Label \"Weak\"\n"
            "    Image symbol exclamationmark.shield.fill\n"
            "  Text #preview redacted\n"
            "  Button \"Fill password\"\n"
            "  ZStack\n");
  // Sizes appear in points as they were given, not in cells: the image prints 32x32 although that
  // is 4 by 2 cells. Padding without a length prints the 16 points it resolves to.
  EXPECT_EQ(dump(out, true),
            "VStack spacing=0 alignment=leading\n"
            "  Image resource KeltoLogo frame=32x32 clip=rounded(8,continuous) content=fit resizable\n"
            "  Text \"Version 1.2 (3)\" font=caption style=secondary\n"
            "  Text [\"a\" color=TextNorm lang=vi, \"1\" color=LoginInteractionNormMajor2 lang=vi] "
            "font=title.monospacedDigit padding=leading:16,trailing:16\n"
            "  Label \"Weak\" font=headline.bold color=black\n"
            "    Image symbol exclamationmark.shield.fill\n"
            "  Text #preview redacted\n"
            "  Button \"Fill password\" button=borderedProminent help=\"Fill it\"\n"
            "  ZStack animation=default contentShape=rectangle\n");
}

// The field is 80 points wide, which is 10 columns. A trailing newline opens one more, empty line,
// and empty text still takes one. The longest case wraps into "a text", "that wraps", "at ten" and
// "columns".
TEST(Layout, AMultiLineFieldTakesTheLinesItsTextWrapsInto) {
  struct Case {
    const char* text;
    int lines;
  };
  const Case kCases[] = {{"", 1}, {"short", 1}, {"one\ntwo\n", 3}, {"a text that wraps at ten columns", 4}};
  for (const auto& c : kCases) {
    const std::string value = c.text;
    Node field = TextField("", Binding<std::string>::constant(value), {.multiline = true, .caret = std::nullopt});
    const auto out = layout(VStack(std::move(field).frame({.width = 80})), {40, 10});
    // Element 0 is the enclosing stack, so the field is element 1. Its height and its line count
    // are checked separately, since both must follow the wrapping.
    EXPECT_EQ(out.elements[1].frame.height, c.lines) << c.text;
    EXPECT_EQ(out.elements[1].lineCount, static_cast<std::uint32_t>(c.lines)) << c.text;
  }
  // Without the multiline option a newline in the value must not make the field taller.
  const auto single = layout(VStack(TextField("", Binding<std::string>::constant("a\nb"))), {40, 10});
  EXPECT_EQ(single.elements[1].frame.height, 1);
}

// The 40-point square snaps to 5 by 2 cells, which is 40 x 32 points, and the picture is scaled
// against that. So 32 x 64 fits at 16 x 32, and 64 x 32 already fills it unscaled, 8 columns wide.
TEST(Layout, DecodedPicturesKeepTheirProportionsWhenFittedOrFilled) {
  struct Case {
    int width, height;
    ContentMode mode;
    Size frame;  // in a 40 x 40-point square: 5 x 2 cells
  };
  const Case kCases[] = {
      {64, 32, ContentMode::fit, {5, 1}},    // 40 x 20 points
      {32, 64, ContentMode::fit, {2, 2}},    // 16 x 32
      {64, 32, ContentMode::fill, {8, 2}},   // 64 x 32, cut by the square
      {64, 32, ContentMode::none, {5, 2}},   // stretched
  };
  for (const auto& c : kCases) {
    // The pixel pointer may be null here because only the pixel dimensions matter to the size.
    Node picture = Image(c.width, c.height, nullptr);
    picture.resizable().aspectRatio(c.mode).frame({.width = 40, .height = 40});
    const auto out = layout(VStack(std::move(picture)), {20, 10});
    // When filling, the element's frame keeps the full scaled width of 8 columns, although the
    // square around it has only 5.
    EXPECT_EQ(out.elements[1].frame.width, c.frame.width) << c.width << "x" << c.height;
    EXPECT_EQ(out.elements[1].frame.height, c.frame.height) << c.width << "x" << c.height;
  }
}

}  // namespace
}  // namespace ui
