#include "common/markdown/operations.h"

#include <gtest/gtest.h>

#include "common/markdown/editing_test_support.h"

namespace markdown {
namespace {

using Op = MarkdownOperation;
using testing::editor_from;
using testing::marked;

struct Case {
  const char* before;
  Op operation;
  const char* after;
  bool recorded = true;  // whether the command became an undo step
};

void run_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EditorState e = editor_from(c->before);
    auto r = e.apply_operation(c->operation);
    ASSERT_TRUE(r.has_value()) << c->before;
    EXPECT_EQ(marked(e), c->after) << c->before << " with operation " << static_cast<int>(c->operation);
    EXPECT_EQ(e.get_selection(), std::nullopt) << c->before;
    EXPECT_EQ(e.can_undo(), c->recorded) << c->before;
  }
}

TEST(ApplyOperation, InlineMarkers) {
  const Case kCases[] = {
      // A cursor inside a word formats the word; at the same spot again, unformats it.
      {"a wo^rd b", Op::bold, "a **word^** b"},
      {"a **word^** b", Op::bold, "a word^ b"},
      {"a **word**^ b", Op::bold, "a word^ b"},
      {"a wo^rd b", Op::strikethrough, "a ~~word^~~ b"},
      {"a \u00E9t^\u00E9_1 b", Op::italic, "a *\u00E9t\u00E9_1^* b"},  // Unicode letters and '_' are word characters
      // Between spaces: an empty pair, and the empty pair removed.
      {"a ^ b", Op::bold, "a **^** b"},
      {"a **^** b", Op::bold, "a ^ b"},
      {"a *^* b", Op::italic, "a ^ b"},
      // Nothing goes into the middle of a run of marker characters.
      {"a *^* b", Op::bold, "a *^* b", false},
      {"a ~^~ b", Op::bold, "a ~^~ b", false},
      // '_' is a word character: between two, they are the word.
      {"a _^_ b", Op::bold, "a **__^** b"},
      // Where two marked spans touch, nothing changes.
      {"**a**^**b**", Op::bold, "**a**^**b**", false},
      // Selections wrap, or unwrap what is already marked.
      {"a {word} b", Op::inlineCode, "a `word^` b"},
      {"a `{word}` b", Op::inlineCode, "a word^ b"},
      {"~~**{word}**~~", Op::strikethrough, "**word**^"},  // the bold in between is stepped over and kept
      {"***{word}***", Op::bold, "*word^*"},
      {"***{word}***", Op::italic, "**word^**"},
      {"**{word}**", Op::italic, "***word^***"},
      {"a *{word}* b", Op::italic, "a word^ b"},
      // Links: no toggle.
      {"a ^ b", Op::createLink, "a [](^) b"},
      {"{word}", Op::createLink, "[word](^)"},
      {"[word](^)", Op::createLink, "[word]([](^))"},
  };
  run_cases(std::begin(kCases), std::end(kCases));
}

TEST(ApplyOperation, HeadersQuotesAndCodeBlocks) {
  const Case kCases[] = {
      {"^Title", Op::header2, "## ^Title"},
      {"## ^Title", Op::header2, "^Title"},
      {"^## T", Op::header3, "#^## T"},
      {"a\nb^", Op::header1, "a\n# ^b"},
      // Only the line's own first bytes count as a prefix.
      {"^\n## T", Op::header2, "## ^\n## T"},
      {"  ## ^T", Op::header2, "## ^  ## T"},
      {"####### ^T", Op::header1, "# ^####### T"},
      {"^a", Op::blockquote, "> ^a"},
      {"> ^a", Op::blockquote, "^a"},
      {"a\n^\nb", Op::blockquote, "a\n^\nb", false},
      {"a\nb^\nc", Op::createCodeBlock, "a\n```\n^b\n```\nc"},
      {"a\n```\n^b\n```\nc", Op::createCodeBlock, "a\nb^\nc"},
      {"```\nb^\n```", Op::createCodeBlock, "b^"},
      {"{a\nb\n}c", Op::createCodeBlock, "```\n^a\nb\n```c"},
      {"^", Op::createCodeBlock, "```\n^\n```"},
  };
  run_cases(std::begin(kCases), std::end(kCases));
}

TEST(ApplyOperation, HeaderLevelIsGuarded) {
  auto r = toggle_header("a", 0, 7);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), (MarkdownError{MarkdownError::Kind::InvalidHeaderLevel, "Header level must be 1-6, got 7"}));
}

TEST(ApplyOperation, DroppingASelectionAloneIsAStep) {
  EditorState e = editor_from("a {*} b");
  ASSERT_TRUE(e.apply_operation(Op::bold).has_value());
  EXPECT_TRUE(e.can_undo());
  ASSERT_TRUE(e.undo());
  EXPECT_EQ(e.get_selection(), (MarkdownSelection{2, 3}));
}

}  // namespace
}  // namespace markdown
