#pragma once

// The offered markdown family: parse_markdown_document and MarkdownEditor, a shared handle over
// one editor state behind one lock. Positions are UTF-16 code units.
//
// Besides their MarkdownError cases, the operations fail with the internal error for a text
// that is not valid UTF-8 or longer than 2147483647 bytes ("argument text: ..."), for an edit
// whose note would pass that size, and for an unexpected fault. A fault inside the lock poisons
// the editor for good: from then on the operations that can fail answer InvalidOperation
// "Markdown editor lock is poisoned", and the others answer without touching the state
// (get_text the text of the last operation that completed, get_cursor 0, no selection,
// can_undo, can_redo, undo and redo false, no spans; set_text and save_undo_state do nothing).

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.h"
#include "common/markdown/document.h"
#include "common/markdown/editor.h"
#include "common/markdown/error.h"
#include "common/markdown/operations.h"
#include "common/markdown/parser.h"
#include "common/markdown/renderer.h"

namespace mobile {

using markdown::MarkdownDocument;
using markdown::MarkdownError;
using markdown::MarkdownLinkScheme;
using markdown::MarkdownNode;
using markdown::MarkdownNodeKind;
using markdown::MarkdownOperation;
using markdown::MarkdownSafeLink;
using markdown::MarkdownSelection;
using markdown::MarkdownSpanStyle;
using markdown::MarkdownStyledSpan;
using markdown::MarkdownUnsafeLink;
using markdown::MarkdownUnsafeLinkReason;

template <class T>
using MarkdownResult = base::ApiResult<T, MarkdownError>;

// The note as a bounded document model.
MarkdownResult<MarkdownDocument> parse_markdown_document(std::string_view text);

class MarkdownEditor {
 public:
  // An editor over `text`, the cursor at its end.
  static std::expected<std::shared_ptr<MarkdownEditor>, base::InternalError> create(std::string_view text);

  MarkdownEditor(const MarkdownEditor&) = delete;
  MarkdownEditor& operator=(const MarkdownEditor&) = delete;

  std::expected<std::string, base::InternalError> get_text() const;
  // Keeps the cursor's and selection's UTF-16 positions where they still fit; no undo step.
  std::expected<void, base::InternalError> set_text(std::string_view text);
  std::expected<std::uint32_t, base::InternalError> get_cursor() const;
  MarkdownResult<void> set_cursor(std::uint32_t position);
  std::expected<std::optional<MarkdownSelection>, base::InternalError> get_selection() const;
  MarkdownResult<void> set_selection(std::uint32_t start, std::uint32_t end);
  MarkdownResult<void> insert_text(std::string_view text);
  MarkdownResult<void> delete_range(std::uint32_t start, std::uint32_t end);
  MarkdownResult<bool> delete_selection();
  MarkdownResult<void> replace_range(std::uint32_t start, std::uint32_t end, std::string_view text);
  std::expected<void, base::InternalError> save_undo_state();
  std::expected<bool, base::InternalError> undo();
  std::expected<bool, base::InternalError> redo();
  std::expected<bool, base::InternalError> can_undo() const;
  std::expected<bool, base::InternalError> can_redo() const;
  MarkdownResult<void> apply_operation(MarkdownOperation operation);
  MarkdownResult<void> insert_newline();
  std::expected<std::vector<MarkdownStyledSpan>, base::InternalError> render_editor_spans() const;

 private:
  explicit MarkdownEditor(std::string text) : state_(std::move(text)) {}

  // Runs `body` on the state under the lock with the fault rules above; `when_poisoned` gives
  // the answer of a poisoned editor.
  template <class R, class Body, class WhenPoisoned>
  R locked(Body&& body, WhenPoisoned&& when_poisoned) const;

  mutable std::mutex mutex_;
  mutable bool poisoned_ = false;
  mutable markdown::EditorState state_;
};

}  // namespace mobile
