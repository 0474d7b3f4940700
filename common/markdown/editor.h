#pragma once

// The markdown editor's state: the note, a cursor, an optional selection and an undo/redo
// history of at most 100 steps. Positions cross this interface as UTF-16 code units; inside they
// are UTF-8 byte offsets on character boundaries. Not thread-safe: the offered MarkdownEditor
// keeps one of these behind its lock.
//
// Every operation builds its new text, cursor and selection apart and commits them at its end,
// so an operation that fails, or is aborted by an exception, leaves the state as it was.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/error.h"
#include "common/markdown/error.h"
#include "common/markdown/renderer.h"

namespace markdown {

enum class MarkdownOperation : std::uint8_t;

struct MarkdownSelection {
  std::uint32_t start = 0;  // UTF-16, start < end
  std::uint32_t end = 0;
  friend bool operator==(const MarkdownSelection&, const MarkdownSelection&) = default;
};

// Byte offsets, start < end.
using ByteSelection = std::pair<std::uint32_t, std::uint32_t>;

struct EditorSnapshot {
  std::shared_ptr<const std::string> text;
  std::optional<ByteSelection> selection;
  std::uint32_t cursor = 0;
};

using UndoStack = std::deque<EditorSnapshot>;

// An editor operation's failure: a MarkdownError, or the internal error for a note that would
// pass kMaxNoteBytes.
template <class T>
using EditResult = base::ApiResult<T, MarkdownError>;

// Cursor and results are 32-bit.
inline constexpr std::size_t kMaxNoteBytes = 2147483647;

class EditorState {
 public:
  // The cursor at the text's end, no selection, empty histories.
  explicit EditorState(std::string text);

  const std::string& text() const { return *text_; }
  const std::shared_ptr<const std::string>& shared_text() const { return text_; }
  std::uint32_t cursor() const { return cursor_; }
  const std::optional<ByteSelection>& selection() const { return selection_; }
  std::size_t max_history() const { return max_history_; }
  std::size_t undo_steps() const { return undo_.size(); }
  std::size_t redo_steps() const { return redo_.size(); }

  std::uint32_t get_cursor() const;
  std::optional<MarkdownSelection> get_selection() const;

  // Keeps the cursor's and the selection's UTF-16 positions where the new text allows (the
  // cursor clamped and moved back off a surrogate pair; the selection only if both ends still
  // fall on boundaries). Records no step and clears neither history.
  void set_text(std::string text);
  EditResult<void> set_cursor(std::uint32_t position);
  EditResult<void> set_selection(std::uint32_t start, std::uint32_t end);
  EditResult<void> insert_text(std::string_view text);
  EditResult<void> delete_range(std::uint32_t start, std::uint32_t end);
  EditResult<bool> delete_selection();
  EditResult<void> replace_range(std::uint32_t start, std::uint32_t end, std::string_view text);
  void save_undo_state() { save_undo_snapshot(); }
  bool undo();
  bool redo();
  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }

  // A formatting or line command (operations.cpp), as one undoable step.
  EditResult<void> apply_operation(MarkdownOperation operation);
  // Return: continues a list item, or ends the list on an empty one (newline.cpp).
  EditResult<void> insert_newline();
  std::vector<MarkdownStyledSpan> render_editor_spans() const { return markdown::render_editor_spans(*text_); }

  // Records the current state as one undo step (clearing the redo queue, dropping the oldest
  // step beyond max_history).
  void save_undo_snapshot();
  // A command's result: nothing when it equals the current state, else one step and the new
  // state. The cursor is kept on a character boundary within the text.
  EditResult<void> commit_edit(std::string text, std::uint32_t cursor, std::optional<ByteSelection> selection);

 private:
  EditorSnapshot snapshot() const { return {text_, selection_, cursor_}; }
  void restore(EditorSnapshot&& s) noexcept;
  // One step, then the new state: the step is only recorded once the new text exists.
  EditResult<void> record_and_replace(std::string text, std::uint32_t cursor);
  // The byte range check of deleting and replacing.
  std::optional<MarkdownError> check_byte_range(std::uint32_t start, std::uint32_t end) const;
  EditResult<std::pair<std::uint32_t, std::uint32_t>> selection_range(std::uint32_t start, std::uint32_t end) const;

  std::shared_ptr<const std::string> text_;
  UndoStack undo_;
  UndoStack redo_;
  std::size_t max_history_ = 100;
  std::optional<ByteSelection> selection_;
  std::uint32_t cursor_ = 0;
};

// The internal error of an edit whose note would pass kMaxNoteBytes.
base::InternalError note_too_long();

}  // namespace markdown
