// Focus in both directions, keys after a focus change, caret editing, and platform views.
#include <gtest/gtest.h>

#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

using ui::testing::ScreenDriver;

enum class Field { title, password };

// A field that shows its value only while focused (the design system's sensitive field is built
// the same way on this layer).
struct Secret {
  ui::Binding<std::optional<Field>> focused;
  ui::Binding<std::string> value;
  ui::Node body() const {
    // While the field is out of focus its binding is a constant that drops writes, so a key
    // reaches the value only after the focus change has led to a new evaluation of this body.
    const bool shown = focused.get() == Field::password;
    std::string bullets;
    // Counts grapheme clusters, not bytes: "añb" gives three bullets although ñ takes more than
    // one byte in UTF-8.
    for (std::size_t i = 0; i < ui::graphemeCount(value.get()); ++i) bullets += "\u2022";
    return ui::TextField("Password", shown ? value : ui::Binding<std::string>::constant(bullets))
        .focused(focused, Field::password)
        .textFieldStyle(ui::TextFieldStyle::plain)
        .autocorrectionDisabled();
  }
};

struct Form {
  ui::FocusState<std::optional<Field>> focus{};
  ui::State<std::string> title{""};
  ui::State<std::string> password{"añb"};
  auto properties() { return std::tie(focus, title, password); }
  ui::Node body() const {
    return ui::VStack(ui::TextField("Title", title.binding()).focused(focus.binding(), Field::title),
                      ui::Node(Secret{focus.binding(), password.binding()}),
                      ui::Button("Focus password", [this] { focus.set(Field::password); }),
                      ui::Button("Unfocus", [this] { focus.set(std::nullopt); }));
  }
};

TEST(Focus, FollowsTheFocusStateAndWritesItWhenAPersonFocuses) {
  ScreenDriver screen(Form{});
  EXPECT_FALSE(screen.display().focusedElement());
  // The button writes Field::password to the state and the focus follows from there, without the
  // driver naming the field.
  screen.press("Focus password");  // the program gives the focus
  EXPECT_TRUE(screen.find("Password")->focused);
  EXPECT_NE(screen.dump().find("TextField \"Password\" focused value=\"añb\""), std::string::npos) << screen.dump();
  // The focus now comes from outside the program and is written through the binding as
  // Field::title, so Secret's body sees another field and goes back to its three bullets.
  screen.focus("Title");  // a person takes it elsewhere: the state follows
  EXPECT_TRUE(screen.find("Title")->focused);
  EXPECT_NE(screen.dump().find("TextField \"Password\" value=\"•••\""), std::string::npos) << screen.dump();
  screen.press("Unfocus");
  EXPECT_FALSE(screen.display().focusedElement());
}

TEST(Focus, KeysRightAfterAFocusChangeReachTheControlInItsNewForm) {
  ScreenDriver screen(Form{});
  // Typing focuses the masked field first; it becomes the editable one before the next key.
  screen.type("Password", "x\u0301y");
  // Focusing puts the caret at the end, so the keys land after "añb"; the combining accent joins
  // the x before it instead of standing alone.
  EXPECT_NE(screen.dump().find("TextField \"Password\" focused value=\"añbx\u0301y\""), std::string::npos)
      << screen.dump();
  EXPECT_EQ(screen.display().caret(), 5u);  // graphemes: a ñ b x́ y
  screen.perform("focus Title");
  EXPECT_NE(screen.dump().find("value=\"•••••\""), std::string::npos) << "one bullet per grapheme\n" << screen.dump();
}

TEST(Focus, EditingAtTheCaretOneGraphemeAtATime) {
  ScreenDriver screen(Form{});
  // a, b, the family and c make four graphemes, as zero-width joiners hold the three emoji
  // together. The caret stands at 4 after typing, at 3 after the move and at 2 once the family is
  // gone.
  screen.type("Title", "ab\U0001F468\u200D\U0001F469\u200D\U0001F467c");
  auto& display = screen.display();
  ASSERT_TRUE(display.moveCaret(-1));
  ASSERT_TRUE(display.deleteBackward());  // the whole family emoji
  // These edits go straight to the display and not through the driver, so the posted pass has to
  // run before the dump shows them.
  screen.run();
  EXPECT_TRUE(screen.find("Title"));
  EXPECT_NE(screen.dump().find("value=\"abc\""), std::string::npos) << screen.dump();
  ASSERT_TRUE(display.moveCaretToStart());
  ASSERT_TRUE(display.deleteForward());
  ASSERT_TRUE(display.insertText("\u4E2D"));
  screen.run();
  EXPECT_NE(screen.dump().find("value=\"\u4E2Dbc\""), std::string::npos) << screen.dump();
  screen.clear("Title");
  EXPECT_NE(screen.dump().find("TextField \"Title\" focused value=\"\""), std::string::npos) << screen.dump();
}

// A platform view that draws its text as a node.
class LabelView : public appkit::NSView {
 public:
  std::string text;
  ui::Node draw() override { return ui::Text(text); }
};

struct Counts {
  int coordinators = 0, views = 0, updates = 0;
};

// The coordinator and the view are made once for a place in the tree, while the Bridge value is
// new at each evaluation and hands its text on in updateNSView.
struct Bridge {
  using NSViewType = LabelView;
  struct Coordinator {
    Counts* counts;
  };
  Counts* counts;
  std::string text;
  std::shared_ptr<Coordinator> makeCoordinator() const {
    ++counts->coordinators;
    return std::make_shared<Coordinator>(Coordinator{counts});
  }
  std::shared_ptr<LabelView> makeNSView(ui::RepresentableContext<Coordinator>& context) const {
    ++context.coordinator->counts->views;
    return std::make_shared<LabelView>();
  }
  void updateNSView(LabelView& view, ui::RepresentableContext<Coordinator>&) const {
    ++counts->updates;
    view.text = text;
  }
};

struct BridgeHost {
  Counts* counts;
  ui::State<int> n{0};
  auto properties() { return std::tie(n); }
  ui::Node body() const {
    return ui::VStack(ui::Node(Bridge{counts, "n=" + std::to_string(n.get())}),
                      ui::Button("More", [this] { n.set(n.get() + 1); }));
  }
};

TEST(Representable, MadeOncePerPlaceUpdatedAtEachEvaluation) {
  // Declared before the screen so that it outlives the Bridge values and coordinators that point
  // to it.
  Counts counts;
  ScreenDriver screen(BridgeHost{&counts});
  screen.press("More");
  screen.press("More");
  EXPECT_EQ(counts.coordinators, 1);
  EXPECT_EQ(counts.views, 1);
  // One update for the first evaluation and one for each of the two presses.
  EXPECT_EQ(counts.updates, 3);
  EXPECT_TRUE(screen.exists("n=2"));
}

}  // namespace
