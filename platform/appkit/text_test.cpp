// Text fields, text views and scroll views: edits by a person reach them through the UI layer's
// actions and post their delegates' messages; the layout manager measures on the cell grid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/appkit/scroll_view.h"
#include "platform/appkit/text_field.h"
#include "platform/appkit/text_view.h"
#include "platform/ui/representable.h"
#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace appkit {
namespace {

using ui::testing::ScreenDriver;

// Shows a view made beforehand.
struct Host {
  using NSViewType = NSView;
  // Shared with the test, so the test can inspect the very view that is on screen.
  std::shared_ptr<NSView> view;
  std::shared_ptr<NSView> makeNSView(ui::RepresentableContext<ui::CoordinatorOf<Host>>&) const { return view; }
  void updateNSView(NSView&, ui::RepresentableContext<ui::CoordinatorOf<Host>>&) const {}
};

// One delegate for both kinds of view. Each entry joins the notification's name with the text read
// from the posting view during the message, so the log also shows that the text changes before the
// message goes out.
struct Recorder : NSTextFieldDelegate, NSTextViewDelegate {
  std::vector<std::string> seen;
  void controlTextDidChange(const NSNotification& n) override {
    // A null object or one of another type casts to null and is logged as "?", which makes the
    // comparison fail.
    auto field = std::dynamic_pointer_cast<NSTextField>(n.object);
    seen.push_back(std::string(n.name) + " " + (field ? field->stringValue() : "?"));
  }
  void textDidChange(const NSNotification& n) override {
    auto view = std::dynamic_pointer_cast<NSTextView>(n.object);
    seen.push_back(std::string(n.name) + " " + (view ? view->string() : "?"));
  }
};

// Typing posts one message per character, while the two buttons change the text from the program.
// Where the next typed letter lands reveals where the caret was left.
TEST(NSSearchField, EditsPostControlTextDidChangeAndTheProgramsTextKeepsOrMovesTheCaret) {
  auto field = std::make_shared<NSSearchField>();
  field->setPlaceholderString("Search");
  auto recorder = std::make_shared<Recorder>();
  field->setDelegate(recorder);
  ScreenDriver screen(ui::VStack(ui::Node(Host{field}),
                                 ui::Button("Same", [field] { field->setStringValue(field->stringValue()); }),
                                 ui::Button("Other", [field] { field->setStringValue("zz"); })));
  screen.type("Search", "abc");
  EXPECT_EQ(recorder->seen, (std::vector<std::string>{"NSControlTextDidChangeNotification a",
                                                      "NSControlTextDidChangeNotification ab",
                                                      "NSControlTextDidChangeNotification abc"}));
  // Moves the caret from 3 to 2, between "b" and "c".
  ASSERT_TRUE(screen.display().moveCaret(-1));
  // The same text leaves the caret at 2, so "X" gives "abXc"; a caret moved to the end would give
  // "abcX".
  screen.press("Same");
  screen.type("Search", "X");
  EXPECT_EQ(field->stringValue(), "abXc");
  // Different text puts the caret after "zz", so "Y" is appended.
  screen.press("Other");
  screen.type("Search", "Y");
  EXPECT_EQ(field->stringValue(), "zzY");
  // Three messages for "abc", then one each for "X" and "Y"; the two button presses add none.
  EXPECT_EQ(recorder->seen.size(), 5u) << "the program's texts post nothing";
  EXPECT_EQ(screen.dump(true),
            "VStack\n"
            "  TextField \"Search\" focused value=\"zzY\" field=roundedBorder\n"
            "  Button \"Same\"\n"
            "  Button \"Other\"\n");
}

// Unlike the text field, a text view moves its caret even when it is given the text it already
// holds.
TEST(NSTextView, EditsPostTextDidChangeAndSettingTheStringPutsTheCaretAtTheEnd) {
  auto view = std::make_shared<NSTextView>();
  auto recorder = std::make_shared<Recorder>();
  view->setDelegate(recorder);
  ScreenDriver screen(ui::VStack(ui::Node(Host{view}).identifier("editor"),
                                 ui::Button("Same", [view] { view->setString(view->string()); })));
  screen.type("#editor", "a\nb");
  EXPECT_EQ(recorder->seen, (std::vector<std::string>{"NSTextDidChangeNotification a",
                                                      "NSTextDidChangeNotification a\n",
                                                      "NSTextDidChangeNotification a\nb"}));
  // "a\nb" counts three clusters, the line feed included, so two steps back from 3 leave the caret
  // at 1, just after "a".
  ASSERT_TRUE(screen.display().moveCaret(-2));
  EXPECT_EQ(view->caret(), 1u);
  screen.press("Same");
  EXPECT_EQ(view->caret(), 3u);
  EXPECT_EQ(recorder->seen.size(), 3u);
}

// Every case goes by columns of 8 points and lines of 16 points. The used width is the widest
// line's columns plus the padding on both sides, so "one two three" takes 13 * 8 = 104 points, or
// 114 with a padding of 5.
TEST(NSLayoutManager, LaysTheTextOutOnTheCellGrid) {
  struct Case {
    const char* text;
    double width, padding;
    NSSize used;  // after ensureLayout
  };
  const Case kCases[] = {
      {"", 80, 0, {0, 16}},                 // the caret's line
      {"abc", 80, 0, {24, 16}},
      {"abc\n", 80, 0, {24, 32}},           // and the line after a final line feed
      {"ab cd", 40, 0, {40, 16}},           // 5 columns
      {"ab cd", 40, 5, {26, 32}},           // 30 points: 4 columns, so two lines, padded
      {"one two three", 0, 0, {104, 16}},   // no width yet: line feeds only
      {"one two three", 0, 5, {114, 16}},
  };
  for (const auto& c : kCases) {
    // The constructor hands the frame's width to the container, so no layout pass is needed before
    // measuring.
    NSTextView view(NSRect{{0, 0}, {c.width, 100}});
    view.textContainer()->setLineFragmentPadding(c.padding);
    view.setString(c.text);
    auto& manager = *view.layoutManager();
    // usedRect only reports a stored result, so the layout has to be brought up to date first.
    manager.ensureLayout(*view.textContainer());
    EXPECT_EQ(manager.usedRect(*view.textContainer()).size, c.used) << c.text << " in " << c.width;
  }
}

// Follows the stored rectangle through a first layout, a change of text and a second layout.
TEST(NSLayoutManager, ReportsTheLastLayoutUntilItLaysOutAgain) {
  NSTextView view(NSRect{{0, 0}, {80, 100}});
  auto& manager = *view.layoutManager();
  auto& container = *view.textContainer();
  EXPECT_EQ(manager.usedRect(container), NSRect{});
  manager.ensureLayout(container);
  view.setString("a\nb");
  // The new text marks the layout stale but leaves the old rectangle in place: still the single
  // line of the empty text.
  EXPECT_EQ(manager.usedRect(container).size.height, 16);
  manager.ensureLayout(container);
  EXPECT_EQ(manager.usedRect(container).size.height, 32);
  // A null container is kept as it is; this constructor makes no text system in its place.
  NSTextView bare(NSRect{}, nullptr);
  EXPECT_EQ(bare.textContainer(), nullptr);
  EXPECT_EQ(bare.layoutManager(), nullptr);
}

// Follows one width down the chain: the scroll view's frame, the text view's frame, then the text
// container.
TEST(NSScrollView, TheLaidOutWidthReachesAWidthSizableTextViewAndItsContainer) {
  auto scroll = std::make_shared<NSScrollView>();
  auto text = std::make_shared<NSTextView>();
  // Without this bit the scroll view would hand the text view its own old width back.
  text->setAutoresizingMask(NSAutoresizingMask::widthSizable);
  // Set while the frame is still 0 wide, so the container's width is held at 0 until the real
  // frame arrives.
  text->setTextContainerInset({8, 4});
  scroll->setDocumentView(text);
  ScreenDriver screen(ui::Node(Host{scroll}).frame({.width = 200, .height = 48}));
  EXPECT_EQ(scroll->frame().size, (NSSize{200, 48}));
  EXPECT_EQ(text->frame().size.width, 200);
  // 200 less the inset of 8 on both sides. The line fragment padding isn't taken off here; it
  // counts only when lines are measured.
  EXPECT_EQ(text->textContainer()->size().width, 184);
}

}  // namespace
}  // namespace appkit
