/*
 * Checks list recognition, line splitting, the list commands and the list-aware newline. The
 * editing tests are tables: editor_from builds an editor from text in which ^ is the cursor and {}
 * the selection, one call edits it, and marked writes the result back in the same notation for
 * comparison. The parsing and numbering tests call the free functions directly.
 */
#include "common/markdown/list_operations.h"

#include <gtest/gtest.h>

#include "common/markdown/editing_test_support.h"
#include "common/markdown/list_parsing.h"
#include "common/markdown/newline.h"

namespace markdown {
namespace {

using Op = MarkdownOperation;
using testing::editor_from;
using testing::marked;

// Each expected marker is kind, indent and content offset. In "12. a" two digits plus ". " put the
// content at 4; in "   1. " three spaces, one digit and ". " make 6.
TEST(ParseListMarker, Kinds) {
  struct Case {
    const char* line;
    ListMarker marker;
  };
  const Case kCases[] = {
      {"- a", {ListKind::unordered, 0, 2}},
      {"  * a", {ListKind::unordered, 2, 4}},
      {"12. a", {ListKind::ordered, 0, 4}},
      {"   1. ", {ListKind::ordered, 3, 6}},
      {"+ a", {ListKind::none, 0, 0}},
      {"1) a", {ListKind::none, 0, 0}},
      {"\t- a", {ListKind::none, 0, 0}},
      {"-a", {ListKind::none, 0, 0}},
      {". a", {ListKind::none, 0, 0}},
      {"1a. b", {ListKind::none, 0, 0}},
  };
  for (const Case& c : kCases) EXPECT_EQ(parse_list_marker(c.line), c.marker) << c.line;
}

TEST(LinesInRange, LineEndsAndTheEmptyLastLine) {
  // A span holds the line's start, the end of its content and the end including its line break, so
  // "a\r\n" gives 0, 1, 3. The line "c" starts at 5, past the range's end at 4, and is left out.
  EXPECT_EQ(lines_in_range("a\r\nb\nc", 1, 4), (std::vector<LineSpan>{{0, 1, 3}, {3, 4, 5}}));
  EXPECT_EQ(lines_in_range("a\n", 2, 2), (std::vector<LineSpan>{{2, 2, 2}}));
  EXPECT_EQ(lines_in_range("", 0, 0), (std::vector<LineSpan>{{0, 0, 0}}));
  EXPECT_EQ(previous_line("a\r\nb", 3), std::optional<std::string_view>("a"));
  // Offset 3 lies inside "ab" rather than at its start, so no previous line is reported.
  EXPECT_EQ(previous_line("x\nab", 3), std::nullopt);
}

struct Case {
  const char* before;
  Op operation;
  const char* after;
  bool recorded = true;
};

TEST(ApplyOperation, ListCommands) {
  // The list toggles decide line by line: a line with either kind of marker loses it while its
  // neighbours gain one, and the ordered count goes up only on lines that gain a number.
  const Case kCases[] = {
      {"{a\nb\nc}", Op::createUnorderedList, "- a\n- b\n- c^"},
      {"{- a\n- b\n- c}", Op::createUnorderedList, "a\nb\nc^"},
      {"{a\n1. b\nc}", Op::createUnorderedList, "- a\nb\n- c^"},
      {"a\nb^\nc", Op::createUnorderedList, "a\n- b^\nc"},
      {"{a\nb\nc}", Op::createOrderedList, "1. a\n2. b\n3. c^"},
      {"{a\n- b\nc}", Op::createOrderedList, "1. a\nb\n2. c^"},
      {"{a\r\n\r\nb}", Op::createUnorderedList, "- a\r\n- \r\n- b^"},  // blank lines too; line ends kept
      {"a\n^", Op::createUnorderedList, "a\n- ^"},
      {"- a\n- b^", Op::indentList, "- a\n  - b^"},
      {"1. a\n2. b^", Op::indentList, "1. a\n   2. b^"},
      {"- a^\n- b", Op::indentList, "- a^\n- b", false},
      {"- a\n- ^", Op::indentList, "- a\n- ^", false},  // an empty item stays
      {"- a\n{- b\n- c}", Op::indentList, "- a\n  - b\n    - c^"},  // each nests under the one before
      {"- a\n  - b\n    - c^", Op::unindentList, "- a\n  - b\n  - c^"},
      {"- a\n  - b^", Op::unindentList, "- a\n- b^"},
      {"- a^", Op::unindentList, "- a^", false},
  };
  for (const Case& c : kCases) {
    EditorState e = editor_from(c.before);
    ASSERT_TRUE(e.apply_operation(c.operation).has_value()) << c.before;
    EXPECT_EQ(marked(e), c.after) << c.before;
    // Rows whose text and cursor stay as they were expect no undo step.
    EXPECT_EQ(e.can_undo(), c.recorded) << c.before;
  }
}

TEST(InsertNewline, ContinuesOrEndsLists) {
  struct Row {
    const char* before;
    const char* after;
  };
  const Row kRows[] = {
      {"ab^c", "ab\n^c"},
      {"- a^", "- a\n- ^"},
      {"* a^", "* a\n- ^"},
      {"  - a^", "  - a\n  - ^"},
      {"3. ab^cd", "3. ab\n4. ^cd"},
      {"12345678901. a^", "12345678901. a\n2. ^"},  // a number beyond 32 bits
      {"- ^", "- \n\n^"},
      {"- a\n1.  ^\nb", "- a\n1.  \n\n^\nb"},
      {"^- a", "\n^- a"},
      {"- a^\r\nb", "- a\n- ^\r\nb"},
      {"{- a}", "- a\n- ^"},  // a selection is ignored and dropped
  };
  for (const Row& r : kRows) {
    EditorState e = editor_from(r.before);
    ASSERT_TRUE(e.insert_newline().has_value()) << r.before;
    EXPECT_EQ(marked(e), r.after) << r.before;
    EXPECT_EQ(e.get_selection(), std::nullopt);
    EXPECT_TRUE(e.can_undo());
  }
}

TEST(InsertNewline, NextItemNumber) {
  EXPECT_EQ(next_item_number("7"), 8u);
  EXPECT_EQ(next_item_number("+7"), 8u);
  EXPECT_EQ(next_item_number("4294967295"), 0u);  // wraps
  // One past the 32-bit range does not parse, so the fallback 2 comes back.
  EXPECT_EQ(next_item_number("4294967296"), 2u);
  EXPECT_EQ(next_item_number(""), 2u);
}

}  // namespace
}  // namespace markdown
