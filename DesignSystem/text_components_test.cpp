// The editor, the search field and the sensitive field, driven as a person would use them.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DesignSystem/search_field.h"
#include "DesignSystem/sensitive_text_field.h"
#include "DesignSystem/text_editor.h"
#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace DesignSystem {
namespace {

using ui::testing::ScreenDriver;

// The editor in a form that shows what the editor writes back.
struct EditorForm {
  ui::State<std::string> text{""};
  ui::State<double> height{0};
  ui::State<std::string> placeholder{"Write a note"};
  ui::State<appkit::NSFont::TextStyle> style{appkit::NSFont::TextStyle::body};
  // Not shown anywhere; setting it only makes the form evaluate again while the text stays the
  // same.
  ui::State<int> evaluations{0};
  auto properties() { return std::tie(text, height, placeholder, style, evaluations); }
  ui::Node body() const {
    // The button actions capture this copy instead of `this`, so they do not depend on the form
    // object outliving the call. Writes through the copy still reach the form's states.
    const auto self = *this;
    return ui::VStack(
        ui::Node(NoBackgroundTextEditor{.text = text.binding(),
                                        .calculatedHeight = height.binding(),
                                        .placeholder = placeholder.get(),
                                        .textStyle = style.get()})
            .identifier("note")
            .frame({.width = 160, .height = height.get()}),
        ui::Text("height " + std::to_string(static_cast<int>(height.get()))),
        ui::Button("Again", [self] { self.evaluations.set(self.evaluations.get() + 1); }),
        ui::Button("Late", [self] {
          self.placeholder.set("Something else");
          self.style.set(appkit::NSFont::TextStyle::caption1);
        }));
  }
};

// Returns the first `lines` lines with their newlines, or the whole dump when it has fewer. The
// npos check in the loop stops the search before npos + 1 wraps to 0 and starts over at the
// beginning.
std::string firstLines(const std::string& dump, int lines) {
  std::size_t at = 0;
  for (int i = 0; i < lines && at != std::string::npos; ++i) at = dump.find('\n', at + 1);
  return dump.substr(0, at == std::string::npos ? dump.size() : at + 1);
}

TEST(NoBackgroundTextEditor, DrawsItsPlaceholderAtTheInsetInThePlaceholderColourWhileEmpty) {
  ScreenDriver screen(EditorForm{});
  // The height state starts at 0, yet the frame is already 16 high: the first update measured one
  // line and the height it posted was applied before the dump.
  const std::string empty =
      "VStack\n"
      "  ScrollView #note frame=160x16\n"
      "    TextField \"\" value=\"\" font=body field=plain\n"
      "      Text \"Write a note\" font=body color=placeholder offset=0,0\n";
  EXPECT_EQ(firstLines(screen.dump(true), 4), empty);
  screen.type("#note", "a");
  // With the placeholder gone, the same window of four lines reaches the text that follows the
  // editor.
  EXPECT_EQ(firstLines(screen.dump(true), 4),
            "VStack\n"
            "  ScrollView #note frame=160x16\n"
            "    TextField \"\" focused value=\"a\" font=body field=plain\n"
            "  Text \"height 16\"\n");
  ASSERT_TRUE(screen.display().deleteBackward());
  screen.press("Late");  // too late for the placeholder and the font
  // The expected lines are those of the first dump with `focused ` put in before `value`. The old
  // placeholder and the body font are still there, although both states now hold something else.
  EXPECT_EQ(firstLines(screen.dump(true), 4), empty.substr(0, empty.find("value")) + "focused " +
                                                  empty.substr(empty.find("value")));
}

TEST(NoBackgroundTextEditor, WritesTheTextAndThenTheHeightOfItsWrappedLines) {
  ScreenDriver screen(EditorForm{});
  EXPECT_TRUE(screen.exists("height 16"));  // an empty text takes the caret's line
  // Two lines of 16 points each make 32.
  screen.type("#note", "first line\nsecond");
  EXPECT_TRUE(screen.exists("height 32"));
  // The second line grows to 32 characters, more than the 20 columns of the 160-point frame, and
  // breaks before "enough". Three rows of 16 points make 48.
  screen.type("#note", " line, long enough to wrap");  // 20 columns wide
  EXPECT_TRUE(screen.exists("height 48"));
  // The layout counts in rows, not points: 48 / 16 = 3.
  EXPECT_EQ(screen.find("#note")->frame.height, 3);
  EXPECT_EQ(std::get<ui::TextFieldData>(*screen.find("#note")->node->children[0].data()->payload).text->get(),
            "first line\nsecond line, long enough to wrap");
}

TEST(NoBackgroundTextEditor, AnUpdateWithTheSameTextKeepsTheCaret) {
  ScreenDriver screen(EditorForm{});
  screen.type("#note", "abc");
  // The caret now stands between "b" and "c", so the "X" typed below gives "abXc". Had the update
  // written the string again, the caret would have gone to the end and the result would be "abcX".
  ASSERT_TRUE(screen.display().moveCaret(-1));
  screen.press("Again");  // evaluated again with the same text
  screen.type("#note", "X");
  EXPECT_NE(screen.dump().find("value=\"abXc\""), std::string::npos) << screen.dump();
}

TEST(NoBackgroundTextEditor, TheHeightIsAssignedFromTheMainQueueNeverDuringTheChange) {
  // Stands in for the main queue. Nothing posted to it runs before poll(), which lets the test
  // look at the height between the change and its assignment.
  asio::io_context main;
  auto text = std::make_shared<std::string>();
  auto height = std::make_shared<double>(0);
  NoBackgroundTextEditor editor{.text = ui::Binding<std::string>([text] { return *text; }, [text](std::string v) { *text = v; }),
                                .calculatedHeight = ui::Binding<double>([height] { return *height; }, [height](double v) { *height = v; }),
                                .placeholder = "",
                                .textStyle = appkit::NSFont::TextStyle::body};
  auto coordinator = editor.makeCoordinator();
  ui::EnvironmentValues environment;
  // Must be set before makeNSView, which copies the executor into the coordinator; with an empty
  // one no height would be posted.
  environment.executor = main.get_executor();
  ui::RepresentableContext<NoBackgroundTextEditor::Coordinator> context{coordinator, environment};
  auto scroll = editor.makeNSView(context);
  auto textView = std::dynamic_pointer_cast<appkit::NSTextView>(scroll->documentView());
  ASSERT_TRUE(textView);
  textView->setString("one\ntwo");
  coordinator->textDidChange({appkit::NSTextView::kDidChangeNotification, textView});
  EXPECT_EQ(*text, "one\ntwo");
  // The text is written during the notification itself, but the height is only posted so far.
  EXPECT_EQ(*height, 0);
  main.poll();
  EXPECT_EQ(*height, 32);

  // What is not a text view is ignored.
  coordinator->textDidChange({appkit::NSTextView::kDidChangeNotification, std::make_shared<appkit::NSView>()});
  // A null object fails the cast to a text view just as an object of another type does.
  coordinator->textDidChange({appkit::NSTextView::kDidChangeNotification, nullptr});
  appkit::NSScrollView other;
  other.setDocumentView(std::make_shared<appkit::NSView>());
  editor.updateNSView(other, context);
  // Made without a text container, so recalculateHeight returns before it measures anything.
  appkit::NSTextView bare(appkit::NSRect{}, nullptr);
  bare.setString("x\ny\nz");
  NoBackgroundTextEditor::recalculateHeight(bare, editor.calculatedHeight, main.get_executor());
  main.poll();
  EXPECT_EQ(*text, "one\ntwo");
  EXPECT_EQ(*height, 32);
}

// A search form that records what the field writes. Only writes through the binding made in `body`
// are recorded; "Reset" sets the state directly and leaves no entry.
struct SearchForm {
  // Shared with the test, so the copies of the form captured in the closures append to the same
  // list.
  std::shared_ptr<std::vector<std::string>> writes;
  ui::State<std::string> query{""};
  ui::State<int> evaluations{0};
  auto properties() { return std::tie(query, evaluations); }
  ui::Node body() const {
    const auto self = *this;
    auto binding = ui::Binding<std::string>([self] { return self.query.get(); },
                                            [self](std::string value) {
                                              // Recorded first, because the next line moves the
                                              // value away.
                                              self.writes->push_back(value);
                                              self.query.set(std::move(value));
                                            });
    return ui::VStack(ui::Node(SearchField{.query = binding, .placeholder = "Search"}),
                      ui::Button("Again", [self] { self.evaluations.set(self.evaluations.get() + 1); }),
                      ui::Button("Reset", [self] { self.query.set("zz"); }));
  }
};

TEST(SearchField, WritesEveryChangeAndTakesAQueryFromOutside) {
  auto writes = std::make_shared<std::vector<std::string>>();
  ScreenDriver screen(SearchForm{writes});
  screen.type("Search", "abc");
  // Typing arrives one character at a time, and each write carries the whole text so far, not just
  // the new character.
  EXPECT_EQ(*writes, (std::vector<std::string>{"a", "ab", "abc"}));
  ASSERT_TRUE(screen.display().moveCaret(-1));
  screen.press("Again");  // the same query written into the field keeps the caret
  screen.type("Search", "X");
  EXPECT_EQ(writes->back(), "abXc");
  screen.press("Reset");
  EXPECT_EQ(screen.dump(), "VStack\n  TextField \"Search\" focused value=\"zz\"\n  Button \"Again\"\n  Button \"Reset\"\n");
  screen.type("Search", "Y");  // the caret went to the end of the new text
  EXPECT_EQ(writes->back(), "zzY");
  // Three writes for "abc", one for "X" and one for "Y" make five. Neither the update after
  // "Again" nor the "zz" put in by "Reset" came back through the binding.
  EXPECT_EQ(writes->size(), 5u) << "the field's own writes only";
}

enum class Field { username, password };

struct Form {
  // The password the form starts with; empty leaves the state as it is.
  std::string secret;
  ui::State<std::string> username{""};
  ui::State<std::string> password{""};
  // An optional, so that it can also name no field, which is how it starts.
  ui::FocusState<std::optional<Field>> focus{};
  auto properties() { return std::tie(username, password, focus); }
  ui::Node body() const {
    // Seeds the password when the form is first evaluated. The check for an empty state keeps
    // later evaluations from overwriting what was typed; clearing the field while `secret` is set
    // would bring the secret back.
    if (password.get().empty() && !secret.empty()) password.set(secret);
    const auto self = *this;
    return ui::VStack(
        ui::TextField("Username", username.binding()).focused(focus.binding(), std::optional<Field>(Field::username)),
        ui::Node(SensitiveTextField<std::optional<Field>>{.title = "Password",
                                                          .focusedField = focus.binding(),
                                                          .field = Field::password,
                                                          .value = password.binding()}),
        ui::Text(focus.get() == Field::password ? "password focused" : "password not focused"),
        ui::Button("Focus the password", [self] { self.focus.set(Field::password); }));
  }
};

// Cuts the password field's line out of the dump, without its indentation. The field must be in
// the dump: if it is not found, substr throws std::out_of_range.
std::string passwordLine(ScreenDriver& screen) {
  const std::string dump = screen.dump(true);
  const auto at = dump.find("TextField \"Password\"");
  return dump.substr(at, dump.find('\n', at) - at);
}

TEST(SensitiveTextField, ShowsOneBulletPerCharacterUnlessItHasTheFocus) {
  struct Case {
    const char* value;
    const char* masked;
  };
  // The cases set bytes, code points and characters apart. The family is three emoji held together
  // by two zero-width joiners, five code points in all, and still gives a single bullet.
  const Case kCases[] = {
      {"añb", "•••"},
      {"a\u0301", "•"},        // a letter with a combining mark
      {"👨‍👩‍👧", "•"},            // a family
      {"", ""},
  };
  for (const auto& c : kCases) {
    ScreenDriver screen(Form{c.value});
    // Puts the focus on the other field first, so that the password is seen masked before it is
    // seen in clear.
    screen.focus("Username");
    EXPECT_EQ(passwordLine(screen),
              "TextField \"Password\" value=\"" + std::string(c.masked) + "\" field=plain autocorrection=off")
        << c.value;
    screen.focus("Password");
    EXPECT_EQ(passwordLine(screen), "TextField \"Password\" focused value=\"" + std::string(c.value) +
                                        "\" field=plain autocorrection=off")
        << c.value;
  }
}

TEST(SensitiveTextField, TakesPartInTheFormsFocusStateBothWays) {
  ScreenDriver screen(Form{"s3cret"});
  // From state to field: the button only sets the focus state, and the field takes the focus and
  // shows its secret.
  screen.press("Focus the password");
  EXPECT_EQ(passwordLine(screen), "TextField \"Password\" focused value=\"s3cret\" field=plain autocorrection=off");
  // From field to state: moving the focus on the screen changes what the form reads from its focus
  // state.
  screen.focus("Username");
  EXPECT_TRUE(screen.exists("password not focused"));
  // Typing moves the focus to the field before the character goes in, so the "!" is added to the
  // secret itself and not to the bullets shown until then.
  screen.type("Password", "!");
  EXPECT_TRUE(screen.exists("password focused"));
  EXPECT_EQ(passwordLine(screen), "TextField \"Password\" focused value=\"s3cret!\" field=plain autocorrection=off");
}

}  // namespace
}  // namespace DesignSystem
