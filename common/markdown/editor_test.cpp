/*
 * Drives EditorState through its public calls and checks text, cursor, selection and history after
 * them. Positions in the expectations are UTF-16 units, while text() is compared as UTF-8, so the
 * non-ASCII notes show whether the two are kept apart. Each test, and each table row, starts from
 * a fresh editor, because the history carries over from one call to the next.
 */
#include "common/markdown/editor.h"

#include <gtest/gtest.h>

#include <string>

namespace markdown {
namespace {

using K = MarkdownError::Kind;

// Needs a result that holds an error, so callers assert that first. std::get throws if the error
// is the internal one instead. The reference points into r and lives no longer than it.
template <class T>
const MarkdownError& error_of(const EditResult<T>& r) {
  return std::get<MarkdownError>(r.error());
}

std::optional<MarkdownSelection> sel(std::uint32_t s, std::uint32_t e) { return MarkdownSelection{s, e}; }

TEST(EditorState, StartsAtTheEndWithoutHistory) {
  EditorState e("h\u00E9llo");
  // The note is 6 bytes but 5 UTF-16 units, so a byte offset leaking out would show as 6.
  EXPECT_EQ(e.get_cursor(), 5u);
  EXPECT_EQ(e.get_selection(), std::nullopt);
  EXPECT_FALSE(e.can_undo());
  EXPECT_FALSE(e.can_redo());
}

TEST(EditorState, PositionsAreUtf16BoundariesAroundAnAstralCharacter) {
  EditorState e("a\U0001F600b");  // UTF-16: a, two units, b
  // These are the byte offsets 0, 1, 5 and 6. Of the positions refused below, 2 lies between the
  // two surrogates and 5 is past the end.
  for (std::uint32_t ok : {0u, 1u, 3u, 4u}) {
    ASSERT_TRUE(e.set_cursor(ok).has_value()) << ok;
    EXPECT_EQ(e.get_cursor(), ok);
  }
  for (std::uint32_t bad : {2u, 5u}) {
    auto r = e.set_cursor(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(error_of(r), (MarkdownError{K::InvalidCursorPosition, "UTF-16 position " + std::to_string(bad) +
                                                                          " is not a valid boundary for text with "
                                                                          "UTF-16 length 4"}));
  }
  // The first position that fails is the one reported.
  auto r = e.set_selection(5, 2);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(error_of(r), (MarkdownError{K::InvalidSelection,
                                        "UTF-16 selection position 5 is not a valid boundary for text with UTF-16 "
                                        "length 4"}));
  ASSERT_TRUE(e.set_selection(4, 1).has_value());
  EXPECT_EQ(e.get_selection(), sel(1, 4));
  // The selection 1 to 4 is still set here, but the explicit range decides what is replaced, and
  // the trailing "b" survives.
  ASSERT_TRUE(e.replace_range(1, 3, "x").has_value());
  EXPECT_EQ(e.text(), "axb");
  EXPECT_EQ(e.get_cursor(), 2u);
}

TEST(EditorState, SelectionInEitherOrder) {
  EditorState e("abcdef");
  ASSERT_TRUE(e.set_selection(4, 1).has_value());
  EXPECT_EQ(e.get_selection(), sel(1, 4));
  EXPECT_EQ(e.get_cursor(), 4u);
  // Equal ends count as a cursor move: an empty selection is never stored.
  ASSERT_TRUE(e.set_selection(2, 2).has_value());
  EXPECT_EQ(e.get_selection(), std::nullopt);
  EXPECT_EQ(e.get_cursor(), 2u);
  ASSERT_TRUE(e.set_selection(1, 3).has_value());
  ASSERT_TRUE(e.set_cursor(5).has_value());
  EXPECT_EQ(e.get_selection(), std::nullopt);  // a cursor move drops it
}

TEST(EditorState, InsertOverASelectionUndoAndRedo) {
  EditorState e("hello world");
  ASSERT_TRUE(e.set_selection(6, 11).has_value());
  ASSERT_TRUE(e.insert_text("there").has_value());
  EXPECT_EQ(e.text(), "hello there");
  EXPECT_EQ(e.get_selection(), std::nullopt);
  EXPECT_EQ(e.get_cursor(), 11u);
  ASSERT_TRUE(e.undo());
  EXPECT_EQ(e.text(), "hello world");
  EXPECT_EQ(e.get_selection(), sel(6, 11));
  // This is the cursor that set_selection left at the greater end. It equals the one after the
  // insertion only because "there" is as long as "world".
  EXPECT_EQ(e.get_cursor(), 11u);
  ASSERT_TRUE(e.redo());
  EXPECT_EQ(e.text(), "hello there");
  EXPECT_EQ(e.get_selection(), std::nullopt);
  EXPECT_FALSE(e.redo());
  ASSERT_TRUE(e.set_cursor(0).has_value());
  ASSERT_TRUE(e.insert_text(">").has_value());
  EXPECT_EQ(e.text(), ">hello there");
  EXPECT_EQ(e.get_cursor(), 1u);
}

TEST(EditorState, HistoryKeepsTheNewest100Steps) {
  EditorState e("");
  // The 101 snapshots hold the texts from "" up to 100 characters. Recording the last one pushes
  // out the "" snapshot, so 100 undos lead back to "x" and no further.
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(e.insert_text("x").has_value());
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(e.undo()) << i;
  EXPECT_FALSE(e.undo());
  EXPECT_EQ(e.text(), "x");  // the first step fell out
  EXPECT_EQ(e.redo_steps(), 100u);
}

TEST(EditorState, OnlyANewStepClearsTheRedoQueue) {
  struct Case {
    const char* name;
    // A lambda without captures converts to a plain function pointer, which keeps the table
    // simple. The positions used are all valid for "ab", so no row fails early and skips the step
    // it is meant to record.
    void (*act)(EditorState&);
    bool clears;
  };
  const Case kCases[] = {
      {"set_text", [](EditorState& e) { e.set_text("other"); }, false},
      {"set_cursor", [](EditorState& e) { (void)e.set_cursor(1); }, false},
      {"set_selection", [](EditorState& e) { (void)e.set_selection(0, 1); }, false},
      {"insert_text", [](EditorState& e) { (void)e.insert_text("y"); }, true},
      {"delete_range", [](EditorState& e) { (void)e.delete_range(0, 1); }, true},
      {"replace_range", [](EditorState& e) { (void)e.replace_range(0, 1, "z"); }, true},
      {"save_undo_state", [](EditorState& e) { e.save_undo_state(); }, true},
  };
  for (const Case& c : kCases) {
    EditorState e("ab");
    ASSERT_TRUE(e.insert_text("c").has_value());
    ASSERT_TRUE(e.undo());
    // Guards the premise: without something to redo, the rows that expect clearing would pass
    // whatever the call did.
    ASSERT_TRUE(e.can_redo());
    c.act(e);
    EXPECT_EQ(e.can_redo(), !c.clears) << c.name;
  }
}

TEST(EditorState, DeletingRanges) {
  EditorState e("abcdef");
  // set_selection accepts this order and sorts it, but deleting refuses it, and does so before a
  // step is recorded.
  auto r = e.delete_range(3, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(error_of(r), (MarkdownError{K::InvalidSelection, "Start position is greater than end position"}));
  EXPECT_FALSE(e.can_undo());

  auto none = e.delete_selection();
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(*none);
  EXPECT_FALSE(e.can_undo());  // nothing recorded

  ASSERT_TRUE(e.set_selection(1, 3).has_value());
  auto deleted = e.delete_selection();
  ASSERT_TRUE(deleted.has_value());
  EXPECT_TRUE(*deleted);
  EXPECT_EQ(e.text(), "adef");
  EXPECT_EQ(e.get_cursor(), 1u);
  // The positions refer to the text as it is now: 2 to 4 in "adef" removes "ef".
  ASSERT_TRUE(e.delete_range(2, 4).has_value());
  EXPECT_EQ(e.text(), "ad");
  EXPECT_EQ(e.get_cursor(), 2u);
}

TEST(EditorState, SetTextKeepsUtf16PositionsWhereTheyStillFit) {
  struct Case {
    const char* name;
    std::uint32_t cursor;
    std::optional<MarkdownSelection> selection;
    std::string new_text;
    std::uint32_t cursor_after;
    std::optional<MarkdownSelection> selection_after;
  };
  const Case kCases[] = {
      {"a cursor past the new end goes to it", 6, std::nullopt, "abc", 3, std::nullopt},
      {"a cursor that now splits a pair moves back", 2, std::nullopt, "a\U0001F600b", 1, std::nullopt},
      {"a selection that still fits stays", 3, sel(1, 3), "xyzw", 3, sel(1, 3)},
      {"a selection past the new end goes", 5, sel(2, 5), "abc", 3, std::nullopt},
      {"a selection end inside a pair goes", 2, sel(0, 2), "a\U0001F600b", 1, std::nullopt},
  };
  for (const Case& c : kCases) {
    EditorState e("abcdef");
    // Setting a selection also places the cursor at its greater end, so in those rows the cursor
    // column only states the resulting position and is not applied.
    if (c.selection) {
      ASSERT_TRUE(e.set_selection(c.selection->start, c.selection->end).has_value());
    } else {
      ASSERT_TRUE(e.set_cursor(c.cursor).has_value());
    }
    // In the last row both the cursor and the selection's end are at 2, inside the new pair. The
    // cursor steps back to 1, while the selection is dropped rather than shortened.
    e.set_text(c.new_text);
    EXPECT_EQ(e.text(), c.new_text) << c.name;
    EXPECT_EQ(e.get_cursor(), c.cursor_after) << c.name;
    EXPECT_EQ(e.get_selection(), c.selection_after) << c.name;
    EXPECT_FALSE(e.can_undo()) << c.name;
  }
}

}  // namespace
}  // namespace markdown
