/*
 * Offers the Markdown parser and a thread-safe note editor to the host. Text arguments are checked
 * for length and UTF-8 before any work. The editor's methods then pass a lambda to locked, which
 * runs it on the one EditorState under the mutex. An exception there poisons the editor for good:
 * later calls no longer reach the EditorState operations but get a fixed answer, either the
 * poisoned MarkdownError or, where the result type has no such error, a neutral value.
 */
#include "mobile/markdown/markdown.h"

#include <utility>

#include "common/url/unicode.h"

namespace mobile {
namespace {

using markdown::EditorState;

// The length is tested first because it costs nothing, while the UTF-8 check has to read the text.
// A text of exactly kMaxNoteBytes passes.
std::optional<base::InternalError> unreadable_text(std::string_view text) {
  if (text.size() > markdown::kMaxNoteBytes) return base::argument_error("text", "longer than 2147483647 bytes");
  if (!url::is_valid_utf8(text)) return base::argument_error("text", "not valid UTF-8");
  return std::nullopt;
}

// Index 0 of the error variant is MarkdownError, so this is the family's own error and not an
// internal one. The methods hand it to locked as `when_poisoned`, with T matching their own
// result.
template <class T>
MarkdownResult<T> poisoned_error() {
  return MarkdownResult<T>(std::unexpect, std::in_place_index<0>, MarkdownError::poisoned());
}

}  // namespace

MarkdownResult<MarkdownDocument> parse_markdown_document(std::string_view text) {
  return base::guard([&]() -> MarkdownResult<MarkdownDocument> {
    if (auto e = unreadable_text(text)) return std::unexpected(std::move(*e));
    auto doc = markdown::parse_markdown_document(text);
    // The parser's error goes into the same alternative 0, whereas the refusal above is an
    // internal error.
    if (!doc) return MarkdownResult<MarkdownDocument>(std::unexpect, std::in_place_index<0>, std::move(doc.error()));
    return std::move(*doc);
  });
}

std::expected<std::shared_ptr<MarkdownEditor>, base::InternalError> MarkdownEditor::create(std::string_view text) {
  return base::guard([&]() -> std::expected<std::shared_ptr<MarkdownEditor>, base::InternalError> {
    if (auto e = unreadable_text(text)) return std::unexpected(std::move(*e));
    // The editor gets its own copy, so the caller's text may go away after the call.
    return std::shared_ptr<MarkdownEditor>(new MarkdownEditor(std::string(text)));
  });
}

// Runs `body` on the state under the mutex, or `when_poisoned` once an earlier body has thrown. An
// error that body returns as a value, such as a refused range, does not poison the editor; only an
// exception does. R must be named by the caller and be constructible from an internal error.
template <class R, class Body, class WhenPoisoned>
R MarkdownEditor::locked(Body&& body, WhenPoisoned&& when_poisoned) const {
  return base::guard([&]() -> R {
    // Held during both callbacks, so get_text may read state_ directly when poisoned. A body must
    // use only the EditorState it is given: calling a method of this editor would lock the mutex
    // again.
    std::lock_guard lock(mutex_);
    if (poisoned_) return when_poisoned();
    // Operations commit at their end, so a fault leaves the state of the last one that completed.
    try {
      return body(state_);
    } catch (const std::exception& e) {
      // The exception is caught here and not left to base::guard, because the flag must be set
      // before the mutex is released; otherwise another thread could enter in between. Nothing in
      // these methods clears it.
      poisoned_ = true;
      return R(std::unexpect, base::panic_error(e.what()));
    } catch (...) {
      poisoned_ = true;
      return R(std::unexpect, base::panic_error());
    }
  });
}

std::expected<std::string, base::InternalError> MarkdownEditor::get_text() const {
  using R = std::expected<std::string, base::InternalError>;
  // A poisoned editor still gives the note, so that a host saving it loses nothing.
  return locked<R>([](EditorState& s) -> R { return s.text(); }, [&]() -> R { return state_.text(); });
}

std::expected<void, base::InternalError> MarkdownEditor::set_text(std::string_view text) {
  using R = std::expected<void, base::InternalError>;
  // Checked before the lock, so an unreadable text is refused in the same way whether or not the
  // editor is poisoned.
  if (auto e = unreadable_text(text)) return std::unexpected(std::move(*e));
  // With no MarkdownError in the result type, a poisoned editor answers with success and leaves
  // the note as it was.
  return locked<R>([&](EditorState& s) -> R {
    s.set_text(std::string(text));
    return {};
  }, []() -> R { return {}; });
}

std::expected<std::uint32_t, base::InternalError> MarkdownEditor::get_cursor() const {
  using R = std::expected<std::uint32_t, base::InternalError>;
  return locked<R>([](EditorState& s) -> R { return s.get_cursor(); }, []() -> R { return 0u; });
}

MarkdownResult<void> MarkdownEditor::set_cursor(std::uint32_t position) {
  return locked<MarkdownResult<void>>([&](EditorState& s) { return s.set_cursor(position); }, poisoned_error<void>);
}

std::expected<std::optional<MarkdownSelection>, base::InternalError> MarkdownEditor::get_selection() const {
  using R = std::expected<std::optional<MarkdownSelection>, base::InternalError>;
  // For a poisoned editor the answer is the same as for no selection.
  return locked<R>([](EditorState& s) -> R { return s.get_selection(); }, []() -> R { return std::nullopt; });
}

MarkdownResult<void> MarkdownEditor::set_selection(std::uint32_t start, std::uint32_t end) {
  return locked<MarkdownResult<void>>([&](EditorState& s) { return s.set_selection(start, end); },
                                      poisoned_error<void>);
}

MarkdownResult<void> MarkdownEditor::insert_text(std::string_view text) {
  if (auto e = unreadable_text(text)) return std::unexpected(std::move(*e));
  return locked<MarkdownResult<void>>([&](EditorState& s) { return s.insert_text(text); }, poisoned_error<void>);
}

MarkdownResult<void> MarkdownEditor::delete_range(std::uint32_t start, std::uint32_t end) {
  // The range goes to EditorState as it came; its error returns as a value and the editor stays
  // usable.
  return locked<MarkdownResult<void>>([&](EditorState& s) { return s.delete_range(start, end); },
                                      poisoned_error<void>);
}

MarkdownResult<bool> MarkdownEditor::delete_selection() {
  return locked<MarkdownResult<bool>>([](EditorState& s) { return s.delete_selection(); }, poisoned_error<bool>);
}

MarkdownResult<void> MarkdownEditor::replace_range(std::uint32_t start, std::uint32_t end, std::string_view text) {
  // Both the text and the range can be refused; the text comes first, before the lock is taken.
  if (auto e = unreadable_text(text)) return std::unexpected(std::move(*e));
  return locked<MarkdownResult<void>>([&](EditorState& s) { return s.replace_range(start, end, text); },
                                      poisoned_error<void>);
}

std::expected<void, base::InternalError> MarkdownEditor::save_undo_state() {
  using R = std::expected<void, base::InternalError>;
  return locked<R>([](EditorState& s) -> R {
    s.save_undo_state();
    return {};
  }, []() -> R { return {}; });
}

std::expected<bool, base::InternalError> MarkdownEditor::undo() {
  using R = std::expected<bool, base::InternalError>;
  // A poisoned editor answers false, in step with can_undo, so a host sees nothing to undo and not
  // an error.
  return locked<R>([](EditorState& s) -> R { return s.undo(); }, []() -> R { return false; });
}

std::expected<bool, base::InternalError> MarkdownEditor::redo() {
  using R = std::expected<bool, base::InternalError>;
  return locked<R>([](EditorState& s) -> R { return s.redo(); }, []() -> R { return false; });
}

std::expected<bool, base::InternalError> MarkdownEditor::can_undo() const {
  using R = std::expected<bool, base::InternalError>;
  return locked<R>([](EditorState& s) -> R { return s.can_undo(); }, []() -> R { return false; });
}

std::expected<bool, base::InternalError> MarkdownEditor::can_redo() const {
  using R = std::expected<bool, base::InternalError>;
  return locked<R>([](EditorState& s) -> R { return s.can_redo(); }, []() -> R { return false; });
}

MarkdownResult<void> MarkdownEditor::apply_operation(MarkdownOperation operation) {
  using Op = MarkdownOperation;
  // A number outside the listed cases is refused before the lock, so it neither reaches
  // EditorState nor poisons the editor. A new MarkdownOperation must be added to this list, or it
  // is refused as unknown.
  auto known = base::enum_from_int(
      "operation", "MarkdownOperation", static_cast<std::int64_t>(operation),
      {Op::bold, Op::italic, Op::strikethrough, Op::header1, Op::header2, Op::header3, Op::header4, Op::header5,
       Op::header6, Op::createOrderedList, Op::createUnorderedList, Op::indentList, Op::unindentList,
       Op::blockquote, Op::inlineCode, Op::createCodeBlock, Op::createLink});
  if (!known) return std::unexpected(std::move(known.error()));
  return locked<MarkdownResult<void>>([&](EditorState& s) { return s.apply_operation(operation); },
                                      poisoned_error<void>);
}

MarkdownResult<void> MarkdownEditor::insert_newline() {
  return locked<MarkdownResult<void>>([](EditorState& s) { return s.insert_newline(); }, poisoned_error<void>);
}

std::expected<std::vector<MarkdownStyledSpan>, base::InternalError> MarkdownEditor::render_editor_spans() const {
  using R = std::expected<std::vector<MarkdownStyledSpan>, base::InternalError>;
  // A poisoned editor gives no spans while get_text still gives the note, so a host must be able
  // to show text without styles.
  return locked<R>([](EditorState& s) -> R { return s.render_editor_spans(); },
                   []() -> R { return std::vector<MarkdownStyledSpan>(); });
}

}  // namespace mobile
