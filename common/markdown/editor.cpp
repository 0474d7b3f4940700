/*
 * Implements the editing state as an immutable shared string plus byte offsets for cursor and
 * selection. A ranged edit converts its UTF-16 positions to byte offsets, checks them, builds the
 * new string beside the current one, records a snapshot and only then swaps the pointer. Because
 * the strings are never changed in place, a snapshot shares the text instead of copying it, and
 * undo and redo just pass snapshots between two queues. Replacing the whole text with set_text
 * goes past the history.
 */
#include "common/markdown/editor.h"

#include <algorithm>

#include "common/markdown/utf16.h"

namespace markdown {
namespace {

template <class T>
EditResult<T> fail(MarkdownError e) {
  // The error side is a variant, and index 0 selects its MarkdownError alternative. The size limit
  // error takes the other route, through std::unexpected(note_too_long()).
  return EditResult<T>(std::unexpect, std::in_place_index<0>, std::move(e));
}

}  // namespace

base::InternalError note_too_long() {
  return base::InternalError{"Markdown note would be longer than " + std::to_string(kMaxNoteBytes) + " bytes"};
}

// The cursor is computed from text_, which works because text_ is declared before cursor_ in the
// class and is therefore initialized first. Changing the declaration order would read an unset
// pointer.
EditorState::EditorState(std::string text)
    : text_(std::make_shared<const std::string>(std::move(text))), cursor_(static_cast<std::uint32_t>(text_->size())) {}

std::uint32_t EditorState::get_cursor() const { return utf16_position_of(*text_, cursor_); }

std::optional<MarkdownSelection> EditorState::get_selection() const {
  if (!selection_) return std::nullopt;
  return MarkdownSelection{utf16_position_of(*text_, selection_->first), utf16_position_of(*text_, selection_->second)};
}

// Moves a pointer and copies plain values, so it cannot throw. undo() and redo() rely on that:
// once the current state is on the opposite queue, nothing can stop the switch halfway.
void EditorState::restore(EditorSnapshot&& s) noexcept {
  text_ = std::move(s.text);
  selection_ = s.selection;
  cursor_ = s.cursor;
}

// The UTF-16 positions must be measured against the old text, before text_ is replaced, because
// the byte offsets mean nothing in the new one.
void EditorState::set_text(std::string text) {
  const std::string& old = *text_;
  const std::uint32_t cursor16 = utf16_position_of(old, cursor_);
  std::optional<MarkdownSelection> selection16 = get_selection();
  auto next = std::make_shared<const std::string>(std::move(text));

  // A cursor at 6 moved onto "abc" becomes min(6, 3) = 3.
  std::uint32_t c = std::min(cursor16, utf16_length(*next));
  std::optional<std::uint32_t> cursor = byte_offset_of(*next, c);
  while (!cursor) cursor = byte_offset_of(*next, --c);  // off a pair's second unit; 0 always fits
  std::optional<ByteSelection> selection;
  if (selection16) {
    // Unlike the cursor, the ends are not clamped: selection 2 to 5 on "abc" finds no offset for
    // 5, so the whole selection is dropped.
    const auto s = byte_offset_of(*next, selection16->start), e = byte_offset_of(*next, selection16->end);
    if (s && e && *s != *e) selection = ByteSelection{std::min(*s, *e), std::max(*s, *e)};
  }
  text_ = std::move(next);
  cursor_ = *cursor;
  selection_ = selection;
}

// A successful move drops the selection even when the cursor stays where it was, and records no
// undo step.
EditResult<void> EditorState::set_cursor(std::uint32_t position) {
  const auto offset = byte_offset_of(*text_, position);
  if (!offset) return fail<void>(MarkdownError::cursor_not_on_boundary(position, utf16_length(*text_)));
  cursor_ = *offset;
  selection_.reset();
  return {};
}

// Keeps the order of the two ends. set_selection sorts them afterwards, while delete_range and
// replace_range pass them on to check_byte_range, which rejects a reversed pair. The start is
// converted first, so it is the one reported when both are bad.
EditResult<std::pair<std::uint32_t, std::uint32_t>> EditorState::selection_range(std::uint32_t start,
                                                                                 std::uint32_t end) const {
  const auto s = byte_offset_of(*text_, start);
  if (!s) return fail<std::pair<std::uint32_t, std::uint32_t>>(MarkdownError::selection_not_on_boundary(start, utf16_length(*text_)));
  const auto e = byte_offset_of(*text_, end);
  if (!e) return fail<std::pair<std::uint32_t, std::uint32_t>>(MarkdownError::selection_not_on_boundary(end, utf16_length(*text_)));
  return std::pair{*s, *e};
}

EditResult<void> EditorState::set_selection(std::uint32_t start, std::uint32_t end) {
  auto range = selection_range(start, end);
  if (!range) return std::unexpected(std::move(range.error()));
  const auto [s, e] = *range;
  // The cursor goes to the greater end whichever way the range was given: (4, 1) stores the
  // selection 1 to 4 with the cursor at 4.
  cursor_ = std::max(s, e);
  if (s == e) {
    selection_.reset();
  } else {
    selection_ = ByteSelection{std::min(s, e), std::max(s, e)};
  }
  return {};
}

// The bounds come first, so is_char_boundary only sees offsets within the text. A reversed pair
// such as (3, 1) in "abcdef" passes the bounds and fails on order.
std::optional<MarkdownError> EditorState::check_byte_range(std::uint32_t start, std::uint32_t end) const {
  const std::string& t = *text_;
  if (end > t.size() || start > t.size()) return MarkdownError::range_beyond_text(start, end, t.size());
  if (start > end) return MarkdownError::range_start_after_end();
  if (!is_char_boundary(t, start) || !is_char_boundary(t, end)) return MarkdownError::range_not_on_boundaries();
  return std::nullopt;
}

void EditorState::save_undo_snapshot() {
  undo_.push_back(snapshot());  // first: if it throws, nothing has changed
  redo_.clear();
  // One removal is enough, since each push onto undo_ is followed by this check and the queue can
  // exceed the limit by one at most.
  if (undo_.size() > max_history_) undo_.pop_front();
}

EditResult<void> EditorState::record_and_replace(std::string text, std::uint32_t cursor) {
  // Allocated before the snapshot is recorded, so running out of memory here leaves both histories
  // untouched.
  auto next = std::make_shared<const std::string>(std::move(text));
  save_undo_snapshot();
  text_ = std::move(next);
  cursor_ = cursor;
  selection_.reset();
  return {};
}

EditResult<void> EditorState::insert_text(std::string_view text) {
  const std::string& t = *text_;
  const std::size_t removed = selection_ ? selection_->second - selection_->first : 0;
  // Compares with the room left instead of adding two sizes, so no sum can wrap. The selected
  // bytes count as room because the insertion replaces them.
  if (text.size() > kMaxNoteBytes - (t.size() - removed)) return std::unexpected(note_too_long());
  if (!selection_ && cursor_ > t.size()) {
    save_undo_snapshot();  // the step is recorded before the cursor is looked at
    return fail<void>(MarkdownError::cursor_beyond_text(cursor_, t.size()));
  }
  // Without a selection both offsets are the cursor, which makes this a plain insertion. With
  // "hello world", 6 to 11 selected and "there" inserted, 5 bytes go and the cursor lands at 6 + 5
  // = 11.
  const std::uint32_t at = selection_ ? selection_->first : cursor_;
  const std::uint32_t until = selection_ ? selection_->second : cursor_;
  std::string next;
  next.reserve(t.size() - removed + text.size());
  // append(t, until) copies from that position to the end of t. It throws when the position is
  // past the end, which the cursor check above rules out.
  next.append(t, 0, at).append(text).append(t, until);
  return record_and_replace(std::move(next), at + static_cast<std::uint32_t>(text.size()));
}

EditResult<void> EditorState::delete_range(std::uint32_t start, std::uint32_t end) {
  auto range = selection_range(start, end);
  if (!range) return std::unexpected(std::move(range.error()));
  if (auto error = check_byte_range(range->first, range->second)) return fail<void>(std::move(*error));
  const std::string& t = *text_;
  std::string next;
  next.reserve(t.size() - (range->second - range->first));
  next.append(t, 0, range->first).append(t, range->second);
  // Even an empty range gets here and records a step, because record_and_replace does not compare
  // the texts as commit_edit does.
  return record_and_replace(std::move(next), range->first);
}

EditResult<bool> EditorState::delete_selection() {
  if (!selection_) return false;
  // The selection is already in byte offsets, so it skips the UTF-16 conversion that delete_range
  // needs.
  const auto [s, e] = *selection_;
  if (auto error = check_byte_range(s, e)) return fail<bool>(std::move(*error));
  const std::string& t = *text_;
  std::string next;
  next.reserve(t.size() - (e - s));
  next.append(t, 0, s).append(t, e);
  if (auto done = record_and_replace(std::move(next), s); !done) return std::unexpected(std::move(done.error()));
  return true;
}

EditResult<void> EditorState::replace_range(std::uint32_t start, std::uint32_t end, std::string_view text) {
  auto range = selection_range(start, end);
  if (!range) return std::unexpected(std::move(range.error()));
  if (auto error = check_byte_range(range->first, range->second)) return fail<void>(std::move(*error));
  const std::string& t = *text_;
  // In "a\U0001F600b" the UTF-16 range 1 to 3 is bytes 1 to 5, so 2 of the 6 bytes are kept.
  // Replacing it with "x" gives "axb" and the cursor 1 + 1 = 2.
  const std::size_t kept = t.size() - (range->second - range->first);
  if (text.size() > kMaxNoteBytes - kept) return std::unexpected(note_too_long());
  std::string next;
  next.reserve(kept + text.size());
  next.append(t, 0, range->first).append(text).append(t, range->second);
  return record_and_replace(std::move(next), range->first + static_cast<std::uint32_t>(text.size()));
}

bool EditorState::undo() {
  if (undo_.empty()) return false;
  redo_.push_back(snapshot());  // the redo queue has no limit of its own
  restore(std::move(undo_.back()));
  undo_.pop_back();
  return true;
}

bool EditorState::redo() {
  if (redo_.empty()) return false;
  // Pushes directly instead of calling save_undo_snapshot(), which would clear redo_ before its
  // last entry is restored below.
  undo_.push_back(snapshot());
  if (undo_.size() > max_history_) undo_.pop_front();
  restore(std::move(redo_.back()));
  redo_.pop_back();
  return true;
}

EditResult<void> EditorState::commit_edit(std::string text, std::uint32_t cursor,
                                          std::optional<ByteSelection> selection) {
  if (text.size() > kMaxNoteBytes) return std::unexpected(note_too_long());
  // Done before the comparison below, so a cursor past the end that clamps to the current one
  // still counts as no change. The selection gets no such correction and must already fit the
  // text.
  cursor = static_cast<std::uint32_t>(floor_char_boundary(text, std::min<std::size_t>(cursor, text.size())));
  if (text == *text_ && cursor == cursor_ && selection == selection_) return {};
  auto next = std::make_shared<const std::string>(std::move(text));
  save_undo_snapshot();
  text_ = std::move(next);
  cursor_ = cursor;
  selection_ = selection;
  return {};
}

}  // namespace markdown
